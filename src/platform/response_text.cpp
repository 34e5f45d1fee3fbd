#include "platform/response_text.h"

#include "platform/failure.h"

#include <QList>
#include <QStringDecoder>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

enum class Charset { Utf8, Latin1, Ascii };

// IANA registered names and aliases of UTF-8 and US-ASCII. ISO-8859-1 needs no list: it is
// also what every other or missing charset decodes as.
constexpr const char* kUtf8Names[] = {"utf-8", "csutf8"};
// A name that is not registered ("ascii") is not US-ASCII by name: it decodes as ISO-8859-1.
constexpr const char* kAsciiNames[] = {
    "us-ascii", "iso-ir-6",         "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us",
    "us",       "iso_646.irv:1991", "ibm367",         "cp367",          "csascii"};

template <size_t N> bool isOneOf(const QByteArray& name, const char* const (&names)[N]) {
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

QByteArray unquote(QByteArray value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.mid(1, value.size() - 2);
    return value;
}

Charset charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
            charset = unquote(param.mid(eq + 1)).toLower();
            break;
        }
    }
    if (!charset)
        return mediaType == "application/json" ? Charset::Utf8 : Charset::Latin1;
    if (isOneOf(*charset, kUtf8Names))
        return Charset::Utf8;
    if (isOneOf(*charset, kAsciiNames))
        return Charset::Ascii;
    // Latin-1 by name, and every charset we do not know.
    return Charset::Latin1;
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error, not something to wait for.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeResponseText(const QByteArray& body, const QByteArray& contentType) {
    switch (charsetOf(contentType)) {
    case Charset::Utf8:
        if (auto text = decodeUtf8Strict(body))
            return *text;
        throw Failure(FailureKind::AnswerUnreadable, "response body is not valid UTF-8");
    case Charset::Ascii:
        for (const char byte : body) {
            if (static_cast<unsigned char>(byte) > 127)
                throw Failure(FailureKind::AnswerUnreadable,
                              "response body is not US-ASCII: byte " +
                                  std::to_string(static_cast<unsigned char>(byte)));
        }
        return QString::fromLatin1(body);
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(body);
}

} // namespace platform
