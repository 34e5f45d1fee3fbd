#include "services/agent_log.h"

#include "services/agent_service.h"
#include "services/api_service.h"

#include <algorithm>

const QString LogRedactor::kMask = QStringLiteral("••••");

bool LogRedactor::remember(const QString& secret) {
    if (secret.size() < kMinSecretLength)
        return false;
    if (std::find(m_secrets.begin(), m_secrets.end(), secret) != m_secrets.end())
        return false;
    const auto at = std::find_if(m_secrets.begin(), m_secrets.end(), [&](const QString& known) {
        return known.size() < secret.size();
    });
    m_secrets.insert(at, secret);
    return true;
}

QString LogRedactor::redact(QString text) const {
    for (const QString& secret : m_secrets)
        text.replace(secret, kMask);
    return text;
}

AgentLog::AgentLog(AgentService* agent, ApiService* api, QObject* parent)
    : QObject(parent), m_agent(agent), m_api(api) {
    learnSecrets();
    m_seen = m_agent->logsAppended();
    m_sessionStart = m_seen;
    connect(m_agent, &AgentService::changed, this, &AgentLog::agentChanged);
    if (m_api)
        connect(m_api, &ApiService::cookiesChanged, this, &AgentLog::learnSecrets);
}

void AgentLog::startSession() {
    if (m_sessionStart == m_agent->logsAppended())
        return;
    m_sessionStart = m_agent->logsAppended();
    // Readers see the held lines go as if dropped from the front.
    emit changed();
}

int AgentLog::count() const {
    const std::uint64_t sinceStart = m_agent->logsAppended() - m_sessionStart;
    return static_cast<int>(std::min<std::uint64_t>(m_agent->logs().size(), sinceStart));
}

std::uint64_t AgentLog::appended() const {
    return m_agent->logsAppended();
}

QString AgentLog::line(int index) const {
    const size_t firstHeld = m_agent->logs().size() - static_cast<size_t>(count());
    return m_redactor.redact(m_agent->logs()[firstHeld + static_cast<size_t>(index)]);
}

void AgentLog::learnSecrets() {
    bool learned = m_redactor.remember(m_agent->config().token);
    if (m_api) {
        for (const auto& [name, value] : m_api->cookies().entries())
            learned = m_redactor.remember(value) || learned;
    }
    if (learned)
        emit redactionChanged();
}

void AgentLog::agentChanged() {
    // A new configuration may carry a new token; learn it before any line is shown.
    learnSecrets();
    if (m_agent->logsAppended() == m_seen)
        return;
    m_seen = m_agent->logsAppended();
    emit changed();
}

#include "moc_agent_log.cpp"
