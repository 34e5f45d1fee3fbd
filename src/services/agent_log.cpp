#include "services/agent_log.h"

#include "services/agent_service.h"
#include "services/api_service.h"

#include <algorithm>

const QString LogRedactor::kMask = QStringLiteral("••••");

bool LogRedactor::remember(const QString& secret) {
    if (secret.size() < kMinSecretLength)
        return false;
    if (std::find(_secrets.begin(), _secrets.end(), secret) != _secrets.end())
        return false;
    const auto at = std::find_if(_secrets.begin(), _secrets.end(), [&](const QString& known) {
        return known.size() < secret.size();
    });
    _secrets.insert(at, secret);
    return true;
}

QString LogRedactor::redact(QString text) const {
    for (const QString& secret : _secrets)
        text.replace(secret, kMask);
    return text;
}

AgentLog::AgentLog(AgentService* agent, ApiService* api, QObject* parent)
    : QObject(parent), _agent(agent), _api(api) {
    _learnSecrets();
    _seen = _agent->logsAppended();
    _sessionStart = _seen;
    connect(_agent, &AgentService::changed, this, &AgentLog::_agentChanged);
    if (_api)
        connect(_api, &ApiService::cookiesChanged, this, &AgentLog::_learnSecrets);
}

void AgentLog::startSession() {
    if (_sessionStart == _agent->logsAppended())
        return;
    _sessionStart = _agent->logsAppended();
    // Readers see the held lines go as if dropped from the front.
    emit changed();
}

int AgentLog::count() const {
    const std::uint64_t sinceStart = _agent->logsAppended() - _sessionStart;
    return static_cast<int>(std::min<std::uint64_t>(_agent->logs().size(), sinceStart));
}

std::uint64_t AgentLog::appended() const {
    return _agent->logsAppended();
}

QString AgentLog::line(int index) const {
    const size_t first = _agent->logs().size() - static_cast<size_t>(count());
    return _redactor.redact(_agent->logs()[first + static_cast<size_t>(index)]);
}

void AgentLog::_learnSecrets() {
    bool learned = _redactor.remember(_agent->config().token);
    if (_api) {
        for (const auto& [name, value] : _api->cookies().entries())
            learned = _redactor.remember(value) || learned;
    }
    if (learned)
        emit redactionChanged();
}

void AgentLog::_agentChanged() {
    // A new configuration may carry a new token; learn it before any line is shown.
    _learnSecrets();
    if (_agent->logsAppended() == _seen)
        return;
    _seen = _agent->logsAppended();
    emit changed();
}
