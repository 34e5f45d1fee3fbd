#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace platform {

// Member order is part of what peers see, and 5 is not 5.0: ordered_json keeps both.
using Json = nlohmann::ordered_json;

std::string toUtf8(const QString& text);
QString fromUtf8(std::string_view text);

// Compact JSON text in member order.
QString writeJson(const Json& value);
// Parses JSON text; throws a platform::Failure with the parser's description on bad input.
Json parseJson(const QString& text);
Json parseJsonUtf8(std::string_view utf8);

// Checks the services need; each throws a platform::Failure naming what was expected.
const Json& requireObject(const Json& value, std::string_view what);
QString requireString(const Json& object, std::string_view key);
// A JSON integer, as opposed to a number with a fraction or exponent written in the text.
bool isInteger(const Json& value);

} // namespace platform
