#include "platform/json.h"

#include "platform/failure.h"

#include <stdexcept>
#include <string>

namespace platform {

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString writeJson(const Json& value) {
    return fromUtf8(value.dump());
}

Json parseJsonUtf8(std::string_view utf8) {
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error& e) {
        // The parser's own text quotes the input, which may hold a credential: give the place only.
        throw Failure(FailureKind::AnswerNotJson, "invalid JSON at byte " + std::to_string(e.byte));
    } catch (const Json::exception&) {
        // A number too large for any C++ type; the text would quote it too.
        throw Failure(FailureKind::AnswerNotJson, "invalid JSON: a number out of range");
    }
}

Json parseJson(const QString& text) {
    return parseJsonUtf8(toUtf8(text));
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object())
        throw Failure(FailureKind::AnswerNotAnObject,
                      std::string(what) + " is not a JSON object but " + value.type_name());
    return value;
}

QString requireString(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw Failure(FailureKind::AnswerIncomplete, "missing \"" + std::string(key) + "\"");
    if (!it->is_string())
        throw Failure(FailureKind::AnswerIncomplete,
                      "\"" + std::string(key) + "\" is " + it->type_name() + ", not a string");
    return fromUtf8(it->get_ref<const std::string&>());
}

bool isInteger(const Json& value) {
    return value.is_number_integer();
}

} // namespace platform
