#pragma once

#include <QString>
#include <optional>

namespace platform {

// The two addresses fixed in the build (NARVEX_CONSOLE_URL, NARVEX_UPDATE_URL).
QString consoleServerUrl(); // no trailing "/"
QString updateServerUrl();  // ends in "/"

// Another pair in place of the build's, registered like the other platform integrations: tests
// point the app at their own loopback servers. nullopt returns to the build's.
struct ServerUrls {
    QString console;
    QString update;
};
void registerServerUrls(std::optional<ServerUrls> urls);

} // namespace platform
