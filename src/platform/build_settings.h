#pragma once

#include <QString>

namespace platform {

// The two addresses fixed in the build (NARVEX_CONSOLE_URL, NARVEX_UPDATE_URL).
QString consoleServerUrl(); // no trailing "/"
QString updateServerUrl();  // ends in "/"

// Tests point the app at their own loopback servers; the app itself never calls this.
void overrideServerUrlsForTesting(const QString& consoleUrl, const QString& updateUrl);

} // namespace platform
