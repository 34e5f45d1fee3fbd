#include "services/update_service.h"

#include "platform/build_settings.h"
#include "platform/http.h"
#include "platform/integrations.h"

QCoro::Task<UpdateInfo> UpdateService::checkUpdate(QString currentVersion) {
    const QString base = platform::updateServerUrl();
    const platform::HttpResponse response =
        co_await platform::httpGet(QUrl(base + QLatin1String(kVersionFile)));
    co_return fromVersionText(std::move(currentVersion), response.text());
}

UpdateInfo UpdateService::fromVersionText(QString currentVersion, const QString& published) {
    UpdateInfo info;
    info.currentVersion = std::move(currentVersion);
    // Only the server's text is trimmed; any difference at all is an update.
    info.latestVersion = published.trimmed();
    info.hasUpdate = info.latestVersion != info.currentVersion;
    if (info.hasUpdate)
        info.downloadUrl = platform::updateServerUrl() + QLatin1String(kPackageFile);
    return info;
}

void UpdateService::openDownload(const QString& url) {
    platform::urlOpener().open(QUrl(url));
}
