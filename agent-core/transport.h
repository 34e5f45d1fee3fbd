#pragma once

#include <cstddef>

// The one entry point of the transport module. Returns 1 when the console accepted the
// check-in; otherwise 0 with why in `failure` (always terminated, cut to `failureSize`).
extern "C" {
using NarvexCheckInFn = int (*)(const char* server, const char* token, const char* body,
                                char* failure, size_t failureSize);
}
inline constexpr const char* kNarvexCheckInSymbol = "narvex_standin_post_checkin";
