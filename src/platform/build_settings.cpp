#include "platform/build_settings.h"

#include "build_config.h"

namespace platform {
namespace {
std::optional<ServerUrls>& registered() {
    static std::optional<ServerUrls> urls;
    return urls;
}
} // namespace

QString consoleServerUrl() {
    return registered() ? registered()->console : QStringLiteral(NARVEX_CONSOLE_URL);
}

QString updateServerUrl() {
    return registered() ? registered()->update : QStringLiteral(NARVEX_UPDATE_URL);
}

void registerServerUrls(std::optional<ServerUrls> urls) {
    registered() = std::move(urls);
}

} // namespace platform
