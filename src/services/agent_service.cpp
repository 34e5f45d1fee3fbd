#include "services/agent_service.h"

#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "platform/uuid.h"
#include "services/agent_log.h"
#include "services/keys.h"
#include "services/texts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QScopeGuard>
#include <limits>

using platform::Json;

namespace {

bool isTrue(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

AgentAnswer unreadable(const char* context, const std::exception& error) {
    AgentAnswer answer;
    answer.outcome = AgentAnswer::Outcome::Unreadable;
    answer.failure = platform::logFailure(context, error);
    return answer;
}
} // namespace

AgentAnswer AgentAnswer::read(const Json& answer, platform::FailureKind notConfirmed) {
    AgentAnswer read;
    const auto error = answer.find("error");
    // The core's words may name the token or a cookie: they pass the one redaction first.
    if (error != answer.end() && error->is_string())
        read.coreText =
            LogRedactor::shared().redact(platform::fromUtf8(error->get_ref<const std::string&>()));
    if (answer.contains("status"))
        read.outcome = Outcome::Accepted;
    else if (read.coreText)
        read.outcome = Outcome::Refused;
    else
        read.outcome = Outcome::RefusedWithoutText;
    if (!read.accepted())
        read.failure = notConfirmed;
    return read;
}

std::optional<QString> AgentAnswer::toldText() const {
    if (coreText)
        return coreText;
    if (outcome == Outcome::RefusedWithoutText || outcome == Outcome::Unreadable)
        return texts::failure(failure);
    return std::nullopt;
}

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

AgentService::AgentService(platform::Integrations& integrations, QObject* parent)
    : QObject(parent), m_integrations(integrations), m_ffi(integrations.symbols) {
    m_config.server = integrations.servers.console;
    m_statusTimer.setInterval(kStatusPollMs);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { tick(&AgentService::pollStatus); });
    m_logTimer.setInterval(kLogPollMs);
    connect(&m_logTimer, &QTimer::timeout, this, [this] { tick(&AgentService::pollLogs); });
    platform::fireAndForget(reloadConfig());
}

AgentService::~AgentService() = default;

QCoro::Task<> AgentService::reloadConfig() {
    QPointer<AgentService> self(this);
    // Whoever waits for this load goes on however it ends, even if this service has gone.
    const auto loading = std::make_shared<platform::Settled>();
    m_loading = loading;
    const auto finished = qScopeGuard([loading] { loading->finish(); });
    // A load that fails (a locked or slow secret store) leaves the configuration as it was and
    // says so: the next start loads again rather than starting without the stored token.
    try {
        // The store is asked afresh after each wait, and only while this service lives: the one
        // there before a wait may have gone with the app.
        QString nodeId =
            (co_await m_integrations.keyValueStore().read(QLatin1String(stored::kNodeId)))
                .value_or(QString());
        if (!self)
            co_return;
        if (nodeId.isEmpty()) {
            nodeId = platform::newUuidV4();
            co_await m_integrations.keyValueStore().write(QLatin1String(stored::kNodeId), nodeId);
            if (!self)
                co_return;
        }
        const QString server = m_integrations.servers.console;
        const QString token =
            (co_await m_integrations.keyValueStore().read(QLatin1String(stored::kToken)))
                .value_or(QString());
        if (!self)
            co_return;
        QStringList ips = co_await localIps();
        if (!self)
            co_return;

        // Known to the one redaction before any text of the core's can name it.
        LogRedactor::shared().remember(token);
        // A load that a newer one overtook writes nothing: it may read the store from before a
        // sign-in or a sign-out.
        if (m_loading != loading)
            co_return;
        m_config = AgentConfig{server, token, nodeId, std::move(ips), false};
    } catch (...) {
        if (self && m_loading == loading)
            m_configFailed = true;
        throw;
    }
    m_configFailed = false;
    if (m_loading == loading)
        m_loading.reset();
    emit changed();
}

QCoro::Task<> AgentService::configReady() {
    const std::shared_ptr<platform::Settled> loading = m_loading;
    if (loading && !loading->isDone())
        co_await qCoro(loading.get(), &platform::Settled::done);
}

QCoro::Task<> AgentService::ensureConfig() {
    QPointer<AgentService> self(this);
    co_await configReady();
    if (!self || !m_configFailed)
        co_return;
    try {
        co_await reloadConfig();
    } catch (const std::exception& e) {
        platform::logFailure("Agent configuration load", e);
    }
}

void AgentService::clearToken() {
    if (m_config.token.isEmpty())
        return;
    m_config.token.clear();
    emit changed();
}

QCoro::Task<QStringList> AgentService::localIps() const {
    QStringList ips;
    try {
        for (const auto& entry : m_integrations.localIpv4Addresses()) {
            if (!entry.isLoopback)
                ips.append(entry.address);
        }
    } catch (const std::exception& e) {
        // The enumeration never fails the caller: no addresses is a valid answer.
        platform::logFailure("Local addresses", e);
        ips.clear();
    }
    co_return ips;
}

QCoro::Task<AgentAnswer> AgentService::start() {
    QPointer<AgentService> self(this);
    if (m_startsHeld)
        co_return AgentAnswer{};
    QStringList ips = co_await localIps();
    if (!self)
        throw platform::ownerGone("agent service");
    m_config.connectIp = std::move(ips);

    AgentAnswer answer;
    try {
        answer = AgentAnswer::read(m_ffi.startAgent(m_config.toJson()),
                                   platform::FailureKind::AgentNotStarted);
    } catch (const std::exception& e) {
        co_return unreadable("Agent start", e);
    }
    if (answer.accepted()) {
        m_isRunning = true;
        startPolling();
        emit changed();
    }
    co_return answer;
}

AgentAnswer AgentService::stop() {
    AgentAnswer answer;
    try {
        answer = AgentAnswer::read(m_ffi.stopAgent(), platform::FailureKind::AgentNotStopped);
    } catch (const std::exception& e) {
        return unreadable("Agent stop", e);
    }
    if (answer.accepted()) {
        m_isRunning = false;
        m_isConnected = false;
        stopPolling();
        emit changed();
    }
    return answer;
}

std::optional<QString> AgentService::version() {
    try {
        return m_ffi.getVersion();
    } catch (const std::exception& e) {
        platform::logFailure("Agent core version", e);
        return std::nullopt;
    }
}

QCoro::Task<UpdateInfo> AgentService::checkUpdate() {
    std::optional<QString> current = version();
    if (!current)
        throw platform::Failure(platform::FailureKind::VersionUnknown,
                                "the agent core gave no version");
    // Its own copy: the integrations outlive this service, which may go during the wait.
    const UpdateService updates(m_integrations);
    co_return co_await updates.checkUpdate(std::move(*current));
}

void AgentService::fetchLogsNow() {
    tick(&AgentService::pollLogs);
}

void AgentService::pollNow() {
    if (!isPolling())
        return;
    tick(&AgentService::pollStatus);
    tick(&AgentService::pollLogs);
}

void AgentService::startPolling() {
    // A second start restarts both periods: still one pair of timers.
    m_statusTimer.start();
    m_logTimer.start();
}

void AgentService::stopPolling() {
    m_statusTimer.stop();
    m_logTimer.stop();
}

void AgentService::tick(void (AgentService::*poll)()) {
    // A failed poll changes nothing; it is logged and the timers keep ticking.
    try {
        (this->*poll)();
    } catch (...) {
        platform::reportUncaughtError(std::current_exception());
    }
}

void AgentService::pollStatus() {
    const Json answer = m_ffi.getStatus();
    const bool running = isTrue(answer, "running");
    const bool connected = isTrue(answer, "connected");
    if (running == m_isRunning && connected == m_isConnected)
        return;
    m_isRunning = running;
    m_isConnected = connected;
    emit changed();
}

void AgentService::pollLogs() {
    // Read as it is parsed: only the newest lines that can stay are kept, each within its limit,
    // and the whole answer is checked before anything changes.
    TessalFFI::LogAnswer answer = m_ffi.readLogs(m_logOffset, kMaxLogLines, kMaxLogLineChars);
    std::int32_t offset = m_logOffset;
    if (const Json& it = answer.offset; !it.is_null()) {
        if (!platform::isInteger(it))
            throw platform::Failure(platform::FailureKind::AgentCoreUnreadable,
                                    "agent core logs: \"offset\" is not an integer");
        // The next call passes the offset as a 32-bit argument: one that does not fit must not
        // wrap into another offset.
        const bool fits =
            it.is_number_unsigned()
                ? it.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                : (it.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                   it.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
        if (!fits)
            throw platform::Failure(platform::FailureKind::AgentCoreUnreadable,
                                    "agent core logs: \"offset\" does not fit 32 bits");
        offset = static_cast<std::int32_t>(it.get<std::int64_t>());
    }
    if (answer.lines.empty())
        return;
    for (QString& line : answer.lines)
        m_logs.append(std::move(line));
    m_logOffset = offset;
    emit changed();
}

#include "moc_agent_service.cpp"
