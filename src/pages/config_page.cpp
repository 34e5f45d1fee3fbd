#include "pages/config_page.h"

#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/integrations.h"
#include "services/texts.h"

#include <QPointer>

ConfigPageState::ConfigPageState(QObject* parent) : QObject(parent) {}

void ConfigPageState::setAgentService(AgentService* service) {
    if (m_agent == service)
        return;
    m_agent = service;
    m_versionKnown = false;
    m_version.clear();
    if (m_agent) {
        try {
            m_version = m_agent->coreVersion();
            m_versionKnown = true;
        } catch (...) {
            // The row then reads "未知"; the reason goes to the log.
            platform::reportUncaughtError(std::current_exception());
            m_version = texts::unknownVersion();
        }
    }
    emit changed();
}

QString ConfigPageState::website() const {
    return m_agent ? m_agent->integrations().servers.console : QString();
}

void ConfigPageState::setLeaving(bool leaving) {
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    emit changed();
}

void ConfigPageState::checkUpdate() {
    if (m_checking || m_leaving)
        return;
    platform::fireAndForget(runUpdateCheck());
}

void ConfigPageState::openWebsite() {
    if (m_agent)
        m_agent->integrations().opener().open(QUrl(website()));
}

void ConfigPageState::download(const QString& url) {
    if (m_agent)
        UpdateService(m_agent->integrations()).openDownload(url);
}

QCoro::Task<> ConfigPageState::runUpdateCheck() {
    if (m_checking)
        co_return;
    QPointer<ConfigPageState> self(this);
    m_checking = true;
    emit changed();
    // Against "未知" every published version would look like an update.
    if (!m_versionKnown || !m_agent) {
        emit toast(texts::updateCheckFailed(texts::currentVersionUnknown()), true);
        m_checking = false;
        emit changed();
        co_return;
    }
    try {
        const UpdateService updates(m_agent->integrations());
        const UpdateInfo info = co_await updates.checkUpdate(m_version);
        // A screen that has been popped answers nothing, though it lives through its slide.
        if (!self || m_leaving)
            co_return;
        if (info.hasUpdate)
            emit updateFound(info);
        else
            emit toast(texts::upToDate(), false);
    } catch (const std::exception& e) {
        if (!self || m_leaving)
            co_return;
        emit toast(
            texts::updateCheckFailed(texts::failure(platform::logFailure("Update check", e))),
            true);
    }
    if (!self)
        co_return;
    m_checking = false;
    emit changed();
}

#include "moc_config_page.cpp"
