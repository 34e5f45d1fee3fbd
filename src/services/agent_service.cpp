#include "services/agent_service.h"

#include "platform/build_settings.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "platform/uuid.h"
#include "services/keys.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QScopeGuard>
#include <limits>
#include <stdexcept>

using platform::Json;

namespace {

bool isTrue(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

Json AgentConfig::toJson() const {
    Json ips = Json::array();
    for (const QString& ip : connectIp)
        ips.push_back(platform::toUtf8(ip));
    Json json = Json::object();
    json["server"] = platform::toUtf8(server);
    json["token"] = platform::toUtf8(token);
    json["node_id"] = platform::toUtf8(nodeId);
    json["connect_ip"] = std::move(ips);
    json["debug"] = debug;
    return json;
}

AgentService::AgentService(QObject* parent) : QObject(parent), _ffi(TessalFFI::instance()) {
    _config.server = platform::consoleServerUrl();
    platform::fireAndForget(_loadConfig());
}

AgentService::~AgentService() = default;

AgentService::ListenerId AgentService::addListener(Listener listener) {
    const ListenerId id = _nextListenerId++;
    if (!_disposed)
        _listeners.emplace_back(id, std::move(listener));
    return id;
}

void AgentService::removeListener(ListenerId id) {
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void AgentService::_notify() {
    if (_disposed)
        return;
    // A listener may remove itself (a screen torn down by what it shows): call a snapshot.
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners)
        listener();
    emit changed();
}

QCoro::Task<> AgentService::_loadConfig() {
    QPointer<AgentService> self(this);
    // Whoever waits for this load goes on however it ends, even if this service has gone.
    const auto loading = std::make_shared<platform::Settled>();
    _loading = loading;
    const auto finished = qScopeGuard([loading] { loading->finish(); });
    platform::KeyValueStore& store = platform::keyValueStore();

    QString nodeId = (co_await store.read(QLatin1String(stored::nodeId))).value_or(QString());
    if (nodeId.isEmpty()) {
        nodeId = platform::newUuidV4();
        co_await store.write(QLatin1String(stored::nodeId), nodeId);
    }
    const QString server = platform::consoleServerUrl();
    const QString token = (co_await store.read(QLatin1String(stored::token))).value_or(QString());
    QStringList ips = co_await _getLocalIPs();
    if (!self)
        co_return;

    _config = AgentConfig{server, token, nodeId, std::move(ips), false};
    if (_loading == loading)
        _loading.reset();
    _notify();
}

QCoro::Task<> AgentService::configReady() {
    const std::shared_ptr<platform::Settled> loading = _loading;
    if (loading && !loading->isDone())
        co_await qCoro(loading.get(), &platform::Settled::done);
}

void AgentService::clearToken() {
    if (_config.token.isEmpty())
        return;
    _config.token.clear();
    _notify();
}

QCoro::Task<QStringList> AgentService::_getLocalIPs() {
    QStringList ips;
    try {
        for (const auto& entry : platform::localIpv4Addresses()) {
            if (!entry.isLoopback)
                ips.append(entry.address);
        }
    } catch (const std::exception&) {
        // The enumeration never fails the caller: no addresses is a valid answer.
        ips.clear();
    }
    co_return ips;
}

QCoro::Task<Json> AgentService::start() {
    QPointer<AgentService> self(this);
    if (_startsHeld)
        co_return Json::object();
    QStringList ips = co_await _getLocalIPs();
    if (!self)
        throw std::runtime_error("agent service is gone");
    _config.connectIp = std::move(ips);

    Json answer = _ffi.startAgent(_config.toJson());
    if (answer.contains("status")) {
        _isRunning = true;
        _startPolling();
        _notify();
    }
    co_return answer;
}

Json AgentService::stop() {
    Json answer = _ffi.stopAgent();
    if (answer.contains("status")) {
        _isRunning = false;
        _isConnected = false;
        _stopPolling();
        _notify();
    }
    return answer;
}

void AgentService::dispose() {
    _stopPolling();
    _listeners.clear();
    _disposed = true;
}

void AgentService::_startPolling() {
    _stopPolling();
    _statusTimer = std::make_unique<QTimer>(this);
    _statusTimer->setInterval(kStatusPollMs);
    connect(_statusTimer.get(), &QTimer::timeout, this,
            [this] { _tick(&AgentService::_pollStatus); });
    _statusTimer->start();

    _logTimer = std::make_unique<QTimer>(this);
    _logTimer->setInterval(kLogPollMs);
    connect(_logTimer.get(), &QTimer::timeout, this, [this] { _tick(&AgentService::_pollLogs); });
    _logTimer->start();
}

void AgentService::_stopPolling() {
    _statusTimer.reset();
    _logTimer.reset();
}

void AgentService::_tick(void (AgentService::*poll)()) {
    // A failed poll changes nothing; it is logged and the timers keep ticking.
    try {
        (this->*poll)();
    } catch (...) {
        platform::reportUncaughtError(std::current_exception());
    }
}

void AgentService::_pollStatus() {
    const Json answer = _ffi.getStatus();
    const bool running = isTrue(answer, "running");
    const bool connected = isTrue(answer, "connected");
    if (running == _isRunning && connected == _isConnected)
        return;
    _isRunning = running;
    _isConnected = connected;
    _notify();
}

void AgentService::_pollLogs() {
    const Json answer = _ffi.getLogs(_logOffset);

    // Validate the whole answer before anything changes.
    std::vector<QString> lines;
    if (const auto it = answer.find("logs"); it != answer.end() && !it->is_null()) {
        if (!it->is_array())
            throw std::runtime_error("agent core logs: \"logs\" is not an array");
        lines.reserve(it->size());
        for (const Json& line : *it) {
            if (!line.is_string())
                throw std::runtime_error("agent core logs: a line is not a string");
            lines.push_back(platform::fromUtf8(line.get_ref<const std::string&>()));
        }
    }
    std::int32_t offset = _logOffset;
    if (const auto it = answer.find("offset"); it != answer.end() && !it->is_null()) {
        if (!platform::isInteger(*it))
            throw std::runtime_error("agent core logs: \"offset\" is not an integer");
        // The next call passes the offset as a 32-bit argument: one that does not fit must not
        // wrap into another offset.
        const bool fits =
            it->is_number_unsigned()
                ? it->get<std::uint64_t>() <=
                      std::uint64_t(std::numeric_limits<std::int32_t>::max())
                : (it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                   it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
        if (!fits)
            throw std::runtime_error("agent core logs: \"offset\" does not fit 32 bits");
        offset = static_cast<std::int32_t>(it->get<std::int64_t>());
    }
    if (lines.empty())
        return;

    // Only the newest lines can survive; skip the rest instead of appending and dropping them.
    const size_t keep = std::min(lines.size(), kMaxLogLines);
    for (size_t i = lines.size() - keep; i < lines.size(); ++i)
        _logs.append(std::move(lines[i]));
    _logOffset = offset;
    _notify();
}
