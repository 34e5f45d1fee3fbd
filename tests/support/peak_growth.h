#pragma once

#include <QString>
#include <QtGlobal>

// g++ says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define NARVEX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NARVEX_TEST_ASAN 1
#endif
#endif

namespace testing_support {

// Whether a peak grew by less than `limitKb`, with a text that says by how much. AddressSanitizer
// holds freed memory in quarantine and pads every allocation, so there a peak says nothing of
// the code: the bound holds in the normal build.
inline bool peakGrowthWithin(qint64 growthKb, qint64 limitKb, QString* why) {
    *why = QStringLiteral("peak grew by %1 KiB").arg(growthKb);
#ifdef NARVEX_TEST_ASAN
    Q_UNUSED(limitKb);
    return true;
#else
    return growthKb < limitKb;
#endif
}

} // namespace testing_support
