#include "services/agent_service.h"

#include "platform/build_settings.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "platform/uuid.h"
#include "services/keys.h"

#include <QPointer>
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

AgentService::AgentService(QObject* parent) : QObject(parent), m_ffi(TessalFFI::instance()) {
    m_config.server = platform::consoleServerUrl();
    platform::fireAndForget(_loadConfig());
}

AgentService::~AgentService() = default;

AgentService::ListenerId AgentService::addListener(Listener listener) {
    const ListenerId id = m_nextListenerId++;
    if (!m_disposed)
        m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void AgentService::removeListener(ListenerId id) {
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void AgentService::_notify() {
    if (m_disposed)
        return;
    // A listener may remove itself (a screen torn down by what it shows): call a snapshot.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners)
        listener();
    emit changed();
}

QCoro::Task<> AgentService::_loadConfig() {
    QPointer<AgentService> self(this);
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

    m_config = AgentConfig{server, token, nodeId, std::move(ips), false};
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
    QStringList ips = co_await _getLocalIPs();
    if (!self)
        throw std::runtime_error("agent service is gone");
    m_config.connectIp = std::move(ips);

    Json answer = m_ffi.startAgent(m_config.toJson());
    if (answer.contains("status")) {
        m_isRunning = true;
        _startPolling();
        _notify();
    }
    co_return answer;
}

Json AgentService::stop() {
    Json answer = m_ffi.stopAgent();
    if (answer.contains("status")) {
        m_isRunning = false;
        m_isConnected = false;
        _stopPolling();
        _notify();
    }
    return answer;
}

void AgentService::dispose() {
    _stopPolling();
    m_listeners.clear();
    m_disposed = true;
}

void AgentService::_startPolling() {
    _stopPolling();
    m_statusTimer = std::make_unique<QTimer>(this);
    m_statusTimer->setInterval(kStatusPollMs);
    connect(m_statusTimer.get(), &QTimer::timeout, this,
            [this] { _tick(&AgentService::_pollStatus); });
    m_statusTimer->start();

    m_logTimer = std::make_unique<QTimer>(this);
    m_logTimer->setInterval(kLogPollMs);
    connect(m_logTimer.get(), &QTimer::timeout, this, [this] { _tick(&AgentService::_pollLogs); });
    m_logTimer->start();
}

void AgentService::_stopPolling() {
    m_statusTimer.reset();
    m_logTimer.reset();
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
    const Json answer = m_ffi.getStatus();
    const bool running = isTrue(answer, "running");
    const bool connected = isTrue(answer, "connected");
    if (running == m_isRunning && connected == m_isConnected)
        return;
    m_isRunning = running;
    m_isConnected = connected;
    _notify();
}

void AgentService::_pollLogs() {
    const Json answer = m_ffi.getLogs(m_logOffset);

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
    std::int32_t offset = m_logOffset;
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
        m_logs.append(std::move(lines[i]));
    m_logOffset = offset;
    _notify();
}
