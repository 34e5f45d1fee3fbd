#include "pages/home_page.h"

#include "platform/error_report.h"
#include "platform/integrations.h"
#include "services/texts.h"

#include <QScopeGuard>

HomePageState::HomePageState(QObject* parent) : QObject(parent) {}

HomePageState::~HomePageState() = default;

void HomePageState::setAgentService(AgentService* service) {
    if (m_agent == service)
        return;
    if (m_agent)
        disconnect(m_agent, nullptr, this, nullptr);
    m_agent = service;
    if (m_complete && m_agent)
        connect(m_agent, &AgentService::changed, this, &HomePageState::agentChanged);
    emit changed();
}

void HomePageState::setNotifier(Notifier* notifier) {
    if (m_notifier == notifier)
        return;
    m_notifier = notifier;
    emit changed();
}

void HomePageState::componentComplete() {
    if (m_complete)
        return;
    m_complete = true;
    if (m_agent)
        connect(m_agent, &AgentService::changed, this, &HomePageState::agentChanged);
    platform::fireAndForget(checkUpdate());
}

HomePageState::Status HomePageState::status() const {
    if (!m_agent || !m_agent->isRunning())
        return Status::Stopped;
    return m_agent->isConnected() ? Status::Connected : Status::Connecting;
}

void HomePageState::agentChanged() {
    m_spinning = status() == Status::Connecting;
    emit changed();
}

void HomePageState::setLeaving(bool leaving) {
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    emit changed();
}

void HomePageState::toggleAgent() {
    platform::fireAndForget(startOrStopAgent());
}

void HomePageState::tell(const AgentAnswer& answer) {
    if (const std::optional<QString> text = answer.toldText())
        showToast(*text);
}

QCoro::Task<> HomePageState::startOrStopAgent() {
    QPointer<HomePageState> self(this);
    QPointer<AgentService> agent = m_agent;
    if (!agent)
        co_return;
    if (agent->isRunning()) {
        tell(agent->stop());
        co_return;
    }
    // A sign-out under way starts nothing; one start at a time.
    if (agent->startsHeld() || m_starting)
        co_return;
    m_starting = true;
    const auto started = qScopeGuard([self] {
        if (self)
            self->m_starting = false;
    });
    // Just after a sign-in the configuration is still being read again: the start waits for the
    // new token instead of refusing, or carrying the one from before.
    // A load that failed (the secret store locked or slow) is tried again first: the token may
    // well be stored, and only a store that says it holds none asks for the settings.
    co_await agent->ensureConfig();
    if (!self || !agent || agent->startsHeld() || m_leaving)
        co_return;
    if (agent->configFailed()) {
        showToast(texts::failure(platform::FailureKind::SecretStore));
        co_return;
    }
    if (agent->config().server.isEmpty() || agent->config().token.isEmpty()) {
        showToast(texts::configureServerAndToken());
        emit openConfig();
        co_return;
    }
    AgentAnswer answer;
    try {
        answer = co_await agent->start();
    } catch (const std::exception& e) {
        // Only a service that went while it read the addresses: nobody is left to tell.
        platform::logFailure("Agent start", e);
        co_return;
    }
    if (!self || m_leaving)
        co_return;
    tell(answer);
}

void HomePageState::copyAddress(const QString& address) {
    platform::copyToClipboard(address);
    toast(texts::copied(address), false);
}

void HomePageState::download(const QString& url) {
    if (m_agent)
        UpdateService(m_agent->integrations()).openDownload(url);
}

QCoro::Task<> HomePageState::checkUpdate() {
    QPointer<HomePageState> self(this);
    QPointer<AgentService> agent = m_agent;
    if (!agent)
        co_return;
    // Silent: whatever goes wrong, the home screen shows nothing; the debug log has why.
    try {
        const UpdateInfo info = co_await agent->checkUpdate();
        if (!self || self->m_leaving || !info.hasUpdate)
            co_return;
        emit updateFound(info);
    } catch (const std::exception& e) {
        platform::logFailure("Silent update check", e);
    }
}

#include "moc_home_page.cpp"
