#include "pages/home_page.h"

#include "platform/error_report.h"
#include "platform/integrations.h"
#include "services/agent_log.h"
#include "services/tessal_ffi.h"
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

void HomePageState::showAnswerError(const platform::Json& answer) {
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string())
        showToast(
            LogRedactor::shared().redact(platform::fromUtf8(error->get_ref<const std::string&>())));
}

QCoro::Task<> HomePageState::startOrStopAgent() {
    QPointer<HomePageState> self(this);
    QPointer<AgentService> agent = m_agent;
    if (!agent)
        co_return;
    if (agent->isRunning()) {
        showAnswerError(agent->stop());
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
    const platform::Json answer = co_await agent->start();
    if (!self || m_leaving)
        co_return;
    showAnswerError(answer);
}

void HomePageState::copyAddress(const QString& address) {
    platform::copyToClipboard(address);
    emit toast(texts::copied(address), false);
}

void HomePageState::download(const QString& url) {
    if (m_agent)
        UpdateService(m_agent->integrations()).openDownload(url);
}

QCoro::Task<> HomePageState::checkUpdate() {
    QPointer<HomePageState> self(this);
    // Silent: whatever goes wrong, the home screen shows nothing.
    try {
        if (!m_agent)
            co_return;
        const QString current = m_agent->coreVersion();
        const UpdateService updates(m_agent->integrations());
        const UpdateInfo info = co_await updates.checkUpdate(current);
        if (!self || self->m_leaving || !info.hasUpdate)
            co_return;
        emit updateFound(info);
    } catch (const std::exception&) {
    }
}

#include "moc_home_page.cpp"
