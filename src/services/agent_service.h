#pragma once

#include "platform/failure.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "platform/settled.h"
#include "services/tessal_ffi.h"
#include "services/update_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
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

// The agent core's answer to a start or a stop, read once: whether it confirmed, and what the
// user is told of it.
struct AgentAnswer {
    enum class Outcome {
        // It holds "status": the core did it.
        Accepted,
        // No "status", and an "error" text of the core's.
        Refused,
        // No "status", and no text to tell (none, or an "error" that is not text).
        RefusedWithoutText,
        // The bridge brought no answer the app can read (no text, not UTF-8, not an object).
        Unreadable,
        // Starts were held: the core was not asked.
        Held,
    };
    Outcome outcome = Outcome::Held;
    // The core's "error" text, through the one redaction; an accepted answer may hold one too.
    std::optional<QString> coreText;
    // Why a start or stop is not confirmed, for a refusal without text or an unreadable answer.
    platform::FailureKind failure = platform::FailureKind::Unknown;

    bool accepted() const { return outcome == Outcome::Accepted; }
    // What the user reads of it: the core's text where it gave one, the failure's sentence for
    // any other answer that is not confirmed, nothing for a plain acceptance or a held start.
    std::optional<QString> toldText() const;
    // Reads a core's answer; `notConfirmed` is the failure of a refusal without text.
    static AgentAnswer read(const platform::Json& answer, platform::FailureKind notConfirmed);
};

// The newest log lines, oldest first, at most `capacity` of them and at most `byteCapacity`
// bytes of text between them (the newest line always stays); appending is constant time.
// `appended` counts every line ever appended, so that a reader who remembers it can tell how many
// lines arrived and how many were dropped from the front since it last looked.
class LogRing {
public:
    explicit LogRing(size_t capacity,
                     qsizetype byteCapacity = std::numeric_limits<qsizetype>::max())
        : m_capacity(capacity), m_byteCapacity(byteCapacity) {}
    void append(QString line) {
        m_bytes += bytesOf(line);
        m_lines.push_back(std::move(line));
        ++m_appended;
        while (m_lines.size() > 1 && (m_lines.size() > m_capacity || m_bytes > m_byteCapacity)) {
            m_bytes -= bytesOf(m_lines.front());
            m_lines.pop_front();
        }
    }
    size_t capacity() const { return m_capacity; }
    size_t size() const { return m_lines.size(); }
    // The bytes of text the lines hold.
    qsizetype bytes() const { return m_bytes; }
    std::uint64_t appended() const { return m_appended; }
    const std::deque<QString>& lines() const { return m_lines; }

private:
    static qsizetype bytesOf(const QString& line) { return line.size() * qsizetype(sizeof(QChar)); }

    size_t m_capacity;
    qsizetype m_byteCapacity;
    qsizetype m_bytes = 0;
    std::deque<QString> m_lines;
    std::uint64_t m_appended = 0;
};

// The one controller of the agent: builds its configuration, starts and stops it through the
// bridge, polls it while it runs, and tells its listeners after every change through `changed`
// (connected listeners are told in the order they connected).
class AgentService : public QObject {
    Q_OBJECT

public:
    static constexpr int kStatusPollMs = 2000;
    static constexpr int kLogPollMs = 1000;
    static constexpr size_t kMaxLogLines = 1000;
    // The longest line kept, in characters: a longer one is cut and ends with TessalFFI::kCutMark.
    // A log line of the core's is a sentence; four thousand characters hold any honest one.
    static constexpr qsizetype kMaxLogLineChars = 4096;
    // The most the kept lines hold between them, in bytes: 1000 lines of 1000 characters.
    static constexpr qsizetype kMaxLogBytes = 2 * 1024 * 1024;

    // Finds the agent core's functions with the integrations' symbol lookup (throws when the
    // core is incomplete) and starts loading the configuration without waiting for it. The
    // integrations outlive the service.
    explicit AgentService(platform::Integrations& integrations, QObject* parent = nullptr);
    ~AgentService() override;

    const AgentConfig& config() const { return m_config; }
    // The platform integrations the service was made with, for the screens that show it.
    platform::Integrations& integrations() const { return m_integrations; }
    bool isRunning() const { return m_isRunning; }
    bool isConnected() const { return m_isConnected; }
    const std::deque<QString>& logs() const { return m_logs.lines(); }
    // Lines ever appended to `logs`; see LogRing.
    std::uint64_t logsAppended() const { return m_logs.appended(); }
    std::int32_t logOffset() const { return m_logOffset; }
    bool isPolling() const { return m_statusTimer.isActive(); }

    // While starts are held (a sign-out is under way, or has happened and no sign-in has
    // followed), the agent is not started: a start answers an empty object and touches no core.
    bool startsHeld() const { return m_startsHeld; }
    void holdStarts(bool held) { m_startsHeld = held; }
    // Forgets the node token of the configuration (sign-out), so that no later start carries it.
    void clearToken();
    // Resumes once the configuration load in flight, if any, has ended.
    QCoro::Task<> configReady();
    // Whether the last configuration load failed (the store did not answer): the configuration
    // may lack the stored token.
    bool configFailed() const { return m_configFailed; }
    // Resumes once the configuration holds what the store holds, as far as the store answers: a
    // load in flight is waited for, and a failed one is tried again.
    QCoro::Task<> ensureConfig();

    // Rebuilds the configuration from the store and the device (after a sign-in, say), then
    // notifies.
    QCoro::Task<> reloadConfig();
    // Refreshes the addresses, starts the agent, starts polling when the core accepts. A fault of
    // the bridge is an Unreadable answer (its detail logged); throws only an OwnerGone failure,
    // when this service goes while the addresses are read.
    QCoro::Task<AgentAnswer> start();
    // Stops the agent; stops polling when the core accepts. Never throws: a fault of the bridge
    // is an Unreadable answer.
    AgentAnswer stop();

    // The agent core's version; nothing when the core gives none (the reason is logged).
    std::optional<QString> version();
    // Compares the agent core's version with the published one (UpdateService::checkUpdate);
    // throws a VersionUnknown failure when the core gives no version, against which any
    // published one would look like an update.
    QCoro::Task<UpdateInfo> checkUpdate();
    // Brings in the lines the core holds now, as the log poll does, whether polling or not: at a
    // session boundary the lines of the session that ends are fetched before the next begins. A
    // failure is logged, as a timer's poll's is.
    void fetchLogsNow();
    // Runs the status and log polls now while the agent is polled (the app became active after
    // the system suspended it: what the screen shows may be from before).
    void pollNow();

    // Test seam: one poll each, as the timers run them, without waiting for a timer. For tests,
    // benchmarks and fuzz targets only; a poll's exception reaches the caller here.
    struct TestSeam {
        static void pollStatus(AgentService& agent) { agent.pollStatus(); }
        static void pollLogs(AgentService& agent) { agent.pollLogs(); }
    };

signals:
    void changed();

private:
    QCoro::Task<QStringList> localIps() const;
    void pollStatus();
    void pollLogs();
    void startPolling();
    void stopPolling();
    void tick(void (AgentService::*poll)());

    platform::Integrations& m_integrations;
    TessalFFI m_ffi;
    AgentConfig m_config;
    bool m_isRunning = false;
    bool m_isConnected = false;
    bool m_startsHeld = false;
    bool m_configFailed = false;
    // The newest configuration load while it runs.
    std::shared_ptr<platform::Settled> m_loading;
    LogRing m_logs{kMaxLogLines, kMaxLogBytes};
    std::int32_t m_logOffset = 0;
    QTimer m_statusTimer;
    QTimer m_logTimer;
};
