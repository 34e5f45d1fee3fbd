#include "services/update_service.h"

#include "platform/build_settings.h"
#include "platform/http.h"
#include "platform/integrations.h"

QCoro::Task<UpdateInfo> UpdateService::checkUpdate(QString currentVersion) {
    const QString base = platform::updateServerUrl();
    const platform::HttpResponse response =
        co_await platform::httpGet(QUrl(base + QLatin1String(kVersionFile)));
    UpdateInfo info;
    info.currentVersion = currentVersion;
    // Only the server's text is trimmed; any difference at all is an update.
    info.latestVersion = response.text().trimmed();
    info.hasUpdate = info.latestVersion != currentVersion;
    if (info.hasUpdate)
        info.downloadUrl = base + QLatin1String(kPackageFile);
    co_return info;
}

void UpdateService::openDownload(const QString& url) {
    platform::urlOpener().open(QUrl(url));
}
