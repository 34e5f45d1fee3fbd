// The stand-in core's network side, loaded by the core when the agent first starts: an HTTP
// client with TLS is heavy to map, and an app that never starts the agent should not pay for it.
#include "transport.h"

#include <algorithm>
#include <cstring>
#include <httplib.h>
#include <string>

namespace {

void copyFailure(const std::string& text, char* failure, size_t size) {
    if (size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(failure, text.data(), length);
    failure[length] = '\0';
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
narvex_standin_post_checkin(const char* server, const char* token, const char* body, char* failure,
                            size_t failureSize) {
    httplib::Client client(server);
    if (!client.is_valid()) {
        copyFailure("unsupported server address", failure, failureSize);
        return 0;
    }
    client.set_connection_timeout(1);
    client.set_read_timeout(2);
    client.set_write_timeout(2);
    const httplib::Headers headers = {{"Authorization", std::string("Bearer ") + token}};
    const auto result = client.Post("/api/node/checkin", headers, body, "application/json");
    if (!result) {
        copyFailure(httplib::to_string(result.error()), failure, failureSize);
        return 0;
    }
    if (result->status != 200) {
        copyFailure("server answered " + std::to_string(result->status), failure, failureSize);
        return 0;
    }
    return 1;
}
