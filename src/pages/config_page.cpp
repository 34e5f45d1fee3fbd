#include "pages/config_page.h"

#include "platform/error_report.h"
#include "platform/failure.h"
#include "platform/integrations.h"
#include "services/texts.h"

ConfigPageState::ConfigPageState(QObject* parent)
    : QObject(parent), m_version(texts::unknownVersion()) {}

void ConfigPageState::setAgentService(AgentService* service) {
    if (m_agent == service)
        return;
    m_agent = service;
    // The row reads "未知" when the core gives no version; the reason is in the log.
    m_version = (m_agent ? m_agent->version() : std::nullopt).value_or(texts::unknownVersion());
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
    QPointer<AgentService> agent = m_agent;
    m_checking = true;
    emit changed();
    try {
        if (!agent)
            throw platform::Failure(platform::FailureKind::VersionUnknown, "no agent service");
        const UpdateInfo info = co_await agent->checkUpdate();
        // A screen that has been popped answers nothing, though it lives through its slide.
        if (!self || m_leaving)
            co_return;
        if (info.hasUpdate)
            emit updateFound(info);
        else
            toast(texts::upToDate(), false);
    } catch (const std::exception& e) {
        const platform::FailureKind kind = platform::logFailure("Update check", e);
        if (!self || m_leaving)
            co_return;
        if (kind != platform::FailureKind::OwnerGone)
            toast(texts::updateCheckFailed(texts::failure(e)), true);
    }
    if (!self)
        co_return;
    m_checking = false;
    emit changed();
}

#include "moc_config_page.cpp"
