#include "pages/config_page.h"

#include "platform/build_settings.h"
#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/integrations.h"
#include "services/tessal_ffi.h"
#include "services/texts.h"

#include <QPointer>

ConfigPageState::ConfigPageState(QObject* parent) : QObject(parent) {
    try {
        m_version = TessalFFI::instance().getVersion();
        m_versionKnown = true;
    } catch (...) {
        // The row then reads "未知"; the reason goes to the log.
        platform::reportUncaughtError(std::current_exception());
        m_version = texts::unknownVersion();
    }
}

QString ConfigPageState::website() const {
    return platform::consoleServerUrl();
}

void ConfigPageState::setLeaving(bool leaving) {
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    emit changed();
}

void ConfigPageState::setNotifier(Notifier* notifier) {
    if (m_notifier == notifier)
        return;
    m_notifier = notifier;
    emit changed();
}

void ConfigPageState::checkUpdate() {
    if (m_checking || m_leaving)
        return;
    platform::fireAndForget(runUpdateCheck());
}

void ConfigPageState::openWebsite() {
    platform::urlOpener().open(QUrl(website()));
}

void ConfigPageState::download(const QString& url) {
    UpdateService::openDownload(url);
}

QCoro::Task<> ConfigPageState::runUpdateCheck() {
    if (m_checking)
        co_return;
    QPointer<ConfigPageState> self(this);
    m_checking = true;
    emit changed();
    // Against "未知" every published version would look like an update.
    if (!m_versionKnown) {
        toast(texts::updateCheckFailed(texts::currentVersionUnknown()), true);
        m_checking = false;
        emit changed();
        co_return;
    }
    try {
        const UpdateInfo info = co_await UpdateService::checkUpdate(m_version);
        // A screen that has been popped answers nothing, though it lives through its slide.
        if (!self || m_leaving)
            co_return;
        if (info.hasUpdate)
            emit updateFound(info);
        else
            toast(texts::upToDate(), false);
    } catch (const std::exception& e) {
        if (!self || m_leaving)
            co_return;
        toast(texts::updateCheckFailed(texts::failure(platform::logFailure("Update check", e))),
              true);
    }
    if (!self)
        co_return;
    m_checking = false;
    emit changed();
}

#include "moc_config_page.cpp"
