#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Turns a whole response body into text by the charset of its Content-Type. Throws
// std::runtime_error when the bytes are not valid in that charset (decoding is strict).
QString decodeResponseText(const QByteArray& body, const QByteArray& contentType);

} // namespace platform
