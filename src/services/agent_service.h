#pragma once

#include "platform/json.h"
#include "platform/settled.h"
#include "services/tessal_ffi.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct AgentConfig {
    QString server;
    QString token;
    QString nodeId;
    QStringList connectIp;
    bool debug = false;

    // The five keys in the order the agent core is handed them.
    platform::Json toJson() const;
};

// The newest log lines, oldest first, at most `capacity` of them; appending is constant time.
// `appended` counts every line ever appended, so that a reader who remembers it can tell how many
// lines arrived and how many were dropped from the front since it last looked.
class LogRing {
public:
    explicit LogRing(size_t capacity) : _capacity(capacity) {}
    void append(QString line) {
        if (_lines.size() == _capacity)
            _lines.pop_front();
        _lines.push_back(std::move(line));
        ++_appended;
    }
    size_t capacity() const { return _capacity; }
    size_t size() const { return _lines.size(); }
    std::uint64_t appended() const { return _appended; }
    const std::deque<QString>& lines() const { return _lines; }

private:
    size_t _capacity;
    std::deque<QString> _lines;
    std::uint64_t _appended = 0;
};

// The one controller of the agent: builds its configuration, starts and stops it through the
// bridge, polls it while it runs, and tells its listeners after every change.
class AgentService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    Q_PROPERTY(QString server READ server NOTIFY changed)
    Q_PROPERTY(QStringList connectIp READ connectIp NOTIFY changed)

public:
    static constexpr int kStatusPollMs = 2000;
    static constexpr int kLogPollMs = 1000;
    static constexpr size_t kMaxLogLines = 1000;

    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    // Obtains the bridge (throws when the agent core is incomplete) and starts loading the
    // configuration without waiting for it.
    explicit AgentService(QObject* parent = nullptr);
    ~AgentService() override;

    const AgentConfig& config() const { return _config; }
    bool isRunning() const { return _isRunning; }
    bool isConnected() const { return _isConnected; }
    const std::deque<QString>& logs() const { return _logs.lines(); }
    // Lines ever appended to `logs`; see LogRing.
    std::uint64_t logsAppended() const { return _logs.appended(); }
    std::int32_t logOffset() const { return _logOffset; }
    bool isPolling() const { return _statusTimer != nullptr; }
    QString server() const { return _config.server; }
    QStringList connectIp() const { return _config.connectIp; }

    // While starts are held (a sign-out is under way, or has happened and no sign-in has
    // followed), the agent is not started: a start answers an empty object and touches no core.
    bool startsHeld() const { return _startsHeld; }
    void holdStarts(bool held) { _startsHeld = held; }
    // Forgets the node token of the configuration (sign-out), so that no later start carries it.
    void clearToken();
    // Resumes once the configuration load in flight, if any, has ended.
    QCoro::Task<> configReady();

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // Rebuilds the configuration from the store and the device, then notifies.
    QCoro::Task<> _loadConfig();
    // Refreshes the addresses, starts the agent, starts polling when the answer holds "status".
    QCoro::Task<platform::Json> start();
    // Stops the agent; stops polling when the answer holds "status".
    platform::Json stop();
    // Stops polling and drops every listener; a running agent keeps running.
    void dispose();

    static QCoro::Task<QStringList> _getLocalIPs();

    // One poll each, as the timers run them; public so that tests can drive ticks directly.
    void _pollStatus();
    void _pollLogs();

signals:
    void changed();

private:
    void _notify();
    void _startPolling();
    void _stopPolling();
    void _tick(void (AgentService::*poll)());

    TessalFFI& _ffi;
    AgentConfig _config;
    bool _isRunning = false;
    bool _isConnected = false;
    bool _startsHeld = false;
    // The newest configuration load while it runs.
    std::shared_ptr<platform::Settled> _loading;
    LogRing _logs{kMaxLogLines};
    std::int32_t _logOffset = 0;
    std::unique_ptr<QTimer> _statusTimer;
    std::unique_ptr<QTimer> _logTimer;

    std::vector<std::pair<ListenerId, Listener>> _listeners;
    ListenerId _nextListenerId = 1;
    bool _disposed = false;
};
