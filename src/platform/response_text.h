#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace platform {

// Turns a whole response body into text by the charset of its Content-Type. Throws a
// platform::Failure when the bytes are not valid in that charset (decoding is strict).
// Strict UTF-8: nullopt for any malformed or truncated sequence. A leading byte-order mark stays
// in the text as U+FEFF, so the text re-encodes to the very bytes given.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

QString decodeResponseText(const QByteArray& body, const QByteArray& contentType);

// The value of a hexadecimal digit, in either case; -1 for any other character.
constexpr int hexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return int(c - 'A') + 10;
    return -1;
}

} // namespace platform
