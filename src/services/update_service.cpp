#include "services/update_service.h"

#include "platform/failure.h"
#include "platform/http.h"
#include "platform/integrations.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A captive portal's page or a server's error page is not a version: one short line without
// markup is.
bool isVersionText(const QString& text) {
    if (text.isEmpty() || text.size() > UpdateService::kMaxVersionLength)
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        // Markup, or any of Unicode's line breaks (LS, PS; the rest are controls below).
        if (c == u'<' || c == QChar(0x2028) || c == QChar(0x2029))
            return true;
        return UpdateService::isTrickCharacter(c);
    });
}

} // namespace

QCoro::Task<UpdateInfo> UpdateService::checkUpdate(QString currentVersion) const {
    const QString base = m_integrations.servers.update;
    const platform::HttpResponse response = co_await platform::httpGet(
        QUrl(base + QLatin1String(kVersionFile)), {}, platform::kVersionLimit);
    if (response.status < 200 || response.status > 299) {
        throw platform::Failure(
            platform::FailureKind::UpdateStatus,
            QStringLiteral("The update server answered with status %1").arg(response.status));
    }
    co_return fromVersionText(std::move(currentVersion), response.text(), base);
}

bool UpdateService::isTrickCharacter(QChar c) {
    const char16_t u = c.unicode();
    // C0 and DEL, C1; zero-width characters and directional marks; embeddings and overrides;
    // isolates; the zero-width no-break space. Each draws nothing or turns the text around, so
    // that a version would read as another.
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0x200b && u <= 0x200f) ||
           (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0xfeff;
}

UpdateInfo UpdateService::fromVersionText(QString currentVersion, const QString& published,
                                          const QString& updateUrl) {
    UpdateInfo info;
    info.currentVersion = std::move(currentVersion);
    // Only the server's text is trimmed; any other difference at all is an update.
    info.latestVersion = published.trimmed();
    if (!isVersionText(info.latestVersion))
        throw platform::Failure(platform::FailureKind::NotAVersion,
                                "The update server's answer is not a version");
    info.hasUpdate = info.latestVersion != info.currentVersion;
    if (info.hasUpdate)
        info.downloadUrl = updateUrl + QLatin1String(kPackageFile);
    return info;
}

void UpdateService::openDownload(const QString& url) const {
    m_integrations.opener().open(QUrl(url));
}

#include "moc_update_service.cpp"
