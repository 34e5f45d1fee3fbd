#include "platform/build_settings.h"

#include "build_config.h"

namespace platform {
namespace {
QString& consoleSlot() {
    static QString url = QStringLiteral(NARVEX_CONSOLE_URL);
    return url;
}
QString& updateSlot() {
    static QString url = QStringLiteral(NARVEX_UPDATE_URL);
    return url;
}
} // namespace

QString consoleServerUrl() {
    return consoleSlot();
}

QString updateServerUrl() {
    return updateSlot();
}

void overrideServerUrlsForTesting(const QString& consoleUrl, const QString& updateUrl) {
    consoleSlot() = consoleUrl;
    updateSlot() = updateUrl;
}

} // namespace platform
