// The response-text rule. Input: a content type, a newline, then the body bytes.
#include "platform/response_text.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    try {
        const QString text = platform::decodeResponseText(body, contentType);
        // Whatever was decoded re-encodes to the very bytes that arrived.
        const bool utf8 = text.toUtf8() == body;
        const bool latin1 = text.toLatin1() == body && text.size() == body.size();
        if (!utf8 && !latin1)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
