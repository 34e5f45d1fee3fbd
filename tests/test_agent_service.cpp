#include "await.h"
#include "fake_agent_core.h"
#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/tessal_ffi.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using platform::Json;
using testing_support::await;
using Outcome = AgentAnswer::Outcome;
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(platform::FailureKind)

namespace {
QString logsAnswer(const QStringList& lines, const QString& offsetJson) {
    Json logs = Json::array();
    for (const QString& line : lines)
        logs.push_back(line.toStdString());
    QString text = QStringLiteral(R"({"logs":%1)").arg(QString::fromStdString(logs.dump()));
    if (!offsetJson.isNull())
        text += QStringLiteral(R"(,"offset":%1)").arg(offsetJson);
    return text + QLatin1Char('}');
}

QStringList numbered(int from, int count) {
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}
} // namespace

class TestAgentService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void configLoadKeepsOneNodeId();
    void configJsonKeepsKeyOrderAndEmptyToken();
    void startAndStopAnswers_data();
    void startAndStopAnswers();
    void startBridgeErrorChangesNothing_data();
    void startBridgeErrorChangesNothing();
    void heldStartAsksNothing();
    void statusPolls_data();
    void statusPolls();
    void logPolls_data();
    void logPolls();
    void logsStayWithinTheirLimits_data();
    void logsStayWithinTheirLimits();
    void logListKeepsTheNewest1000_data();
    void logListKeepsTheNewest1000();
    void oneTimerPairAfterADoubleStartAndNoneAfterStop();
    void firstPollsComeOnTheirOwnPeriods();
    void realTicksPollAndKeepTickingAfterAFailure();
    void destructionStopsPollingButNotTheAgent();
    void listenersAreToldInConnectionOrderAndCanLeave();

private:
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<AgentService> m_service;
    int m_notifications = 0;

    AgentService& service();
};

void TestAgentService::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_notifications = 0;
}

void TestAgentService::cleanup() {
    m_service.reset();
    m_store.reset();
    QVERIFY(FakeAgentCore::get().eachReleasedExactlyOnce());
}

AgentService& TestAgentService::service() {
    if (!m_service) {
        m_service = std::make_unique<AgentService>(testing_support::integrations());
        connect(m_service.get(), &AgentService::changed, this, [this] { ++m_notifications; });
    }
    return *m_service;
}

void TestAgentService::configLoadKeepsOneNodeId() {
    AgentService first(testing_support::integrations());
    QTRY_VERIFY(!first.config().nodeId.isEmpty());
    const QString nodeId = first.config().nodeId;
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(nodeId).hasMatch());
    QCOMPARE(await(m_store->store().read("node_id")), std::optional<QString>(nodeId));

    await(m_store->store().write("token", "tok"));
    await(first.reloadConfig());
    QCOMPARE(first.config().nodeId, nodeId);
    QCOMPARE(first.config().token, QStringLiteral("tok"));

    // A sign-out removes the token but never the node identifier.
    await(m_store->store().remove("token"));
    AgentService second(testing_support::integrations());
    QTRY_COMPARE(second.config().nodeId, nodeId);
    QCOMPARE(second.config().token, QString());
}

void TestAgentService::configJsonKeepsKeyOrderAndEmptyToken() {
    AgentConfig config{"http://c", "", "id", {"10.0.0.2", "10.0.0.2"}, false};
    const std::string withAddresses = R"({"server":"http://c","token":"","node_id":"id",)"
                                      R"("connect_ip":["10.0.0.2","10.0.0.2"],"debug":false})";
    QCOMPARE(config.toJson().dump(), withAddresses);
    config.connectIp.clear();
    const std::string withoutAddresses =
        R"({"server":"http://c","token":"","node_id":"id","connect_ip":[],"debug":false})";
    QCOMPARE(config.toJson().dump(), withoutAddresses);
}

void TestAgentService::startAndStopAnswers_data() {
    QTest::addColumn<QString>("startAnswer");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("startNotifications");
    QTest::addColumn<QString>("stopAnswer");
    QTest::addColumn<bool>("runningAfterStop");
    QTest::addColumn<Outcome>("startOutcome");
    QTest::addColumn<QString>("startTold"); // empty: nothing
    QTest::addColumn<Outcome>("stopOutcome");
    QTest::addColumn<QString>("stopTold");

    const QString notStarted = texts::failure(platform::FailureKind::AgentNotStarted);
    const QString notStopped = texts::failure(platform::FailureKind::AgentNotStopped);
    QTest::newRow("status, then stopped")
        << R"({"status":"ok"})" << true << 1 << R"({"status":"stopped"})" << false
        << Outcome::Accepted << "" << Outcome::Accepted << "";
    QTest::newRow("status of any value")
        << R"({"status":null})" << true << 1 << R"({"status":false})" << false << Outcome::Accepted
        << "" << Outcome::Accepted << "";
    QTest::newRow("error only: nothing changes")
        << R"({"error":"bad token"})" << false << 0 << R"({"status":"stopped"})" << false
        << Outcome::Refused << "bad token" << Outcome::Accepted << "";
    QTest::newRow("status and error: running")
        << R"({"status":"ok","error":"warn"})" << true << 1 << R"({"error":"busy"})" << true
        << Outcome::Accepted << "warn" << Outcome::Refused << "busy";
    QTest::newRow("stop without status keeps polling")
        << R"({"status":"ok"})" << true << 1 << R"({})" << true << Outcome::Accepted << ""
        << Outcome::RefusedWithoutText << notStopped;
    QTest::newRow("neither status nor error: not started, told so")
        << R"({})" << false << 0 << "" << false << Outcome::RefusedWithoutText << notStarted
        << Outcome::Accepted << "";
    QTest::newRow("an error that is not text: not stopped, told so")
        << R"({"status":"ok"})" << true << 1 << R"({"error":{"code":5}})" << true
        << Outcome::Accepted << "" << Outcome::RefusedWithoutText << notStopped;
    QTest::newRow("the core's text passes the one redaction")
        << R"({"error":"token sid-secret-77 refused"})" << false << 0 << "" << false
        << Outcome::Refused << "token •••• refused" << Outcome::Accepted << "";
}

void TestAgentService::startAndStopAnswers() {
    QFETCH(QString, startAnswer);
    QFETCH(bool, running);
    QFETCH(int, startNotifications);
    QFETCH(QString, stopAnswer);
    QFETCH(bool, runningAfterStop);
    QFETCH(Outcome, startOutcome);
    QFETCH(QString, startTold);
    QFETCH(Outcome, stopOutcome);
    QFETCH(QString, stopTold);

    auto& core = FakeAgentCore::get();
    core.startAnswer = startAnswer.toStdString();
    core.stopAnswer = stopAnswer.toStdString();
    LogRedactor::shared().remember(QStringLiteral("sid-secret-77"));
    AgentService& agent = service();
    m_notifications = 0;

    const AgentAnswer answer = await(agent.start());
    QCOMPARE(answer.outcome, startOutcome);
    QCOMPARE(answer.toldText().value_or(QString()), startTold);
    QCOMPARE(agent.isRunning(), running);
    QCOMPARE(agent.isConnected(), false);
    QCOMPARE(agent.isPolling(), running);
    QCOMPARE(m_notifications, startNotifications);

    if (!running)
        return;
    m_notifications = 0;
    const AgentAnswer stopped = agent.stop();
    QCOMPARE(stopped.outcome, stopOutcome);
    QCOMPARE(stopped.toldText().value_or(QString()), stopTold);
    QCOMPARE(agent.isRunning(), runningAfterStop);
    QCOMPARE(agent.isPolling(), runningAfterStop);
    QCOMPARE(m_notifications, runningAfterStop ? 0 : 1);
}

// A fault of the bridge is an answer that cannot be read: told by its kind, and nothing changes.
void TestAgentService::startBridgeErrorChangesNothing_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<std::optional<std::string>>("answer");
    QTest::addColumn<platform::FailureKind>("kind");
    for (const bool stop : {false, true}) {
        const char* which = stop ? "stop: " : "start: ";
        QTest::addRow("%sarray", which) << stop << std::optional<std::string>("[]")
                                        << platform::FailureKind::AgentCoreUnreadable;
        QTest::addRow("%snot JSON", which) << stop << std::optional<std::string>("ok")
                                           << platform::FailureKind::AgentCoreUnreadable;
        QTest::addRow("%sinvalid UTF-8", which)
            << stop << std::optional<std::string>("{\"error\":\"\xff\"}")
            << platform::FailureKind::AgentCoreUnreadable;
        QTest::addRow("%sno answer", which)
            << stop << std::optional<std::string>() << platform::FailureKind::AgentCoreSilent;
    }
}

void TestAgentService::startBridgeErrorChangesNothing() {
    QFETCH(bool, stop);
    QFETCH(std::optional<std::string>, answer);
    QFETCH(platform::FailureKind, kind);
    auto& core = FakeAgentCore::get();
    AgentService& agent = service();
    if (stop)
        await(agent.start());
    (stop ? core.stopAnswer : core.startAnswer) = answer;
    m_notifications = 0;
    const AgentAnswer read = stop ? agent.stop() : await(agent.start());
    QCOMPARE(read.outcome, Outcome::Unreadable);
    QCOMPARE(read.failure, kind);
    QCOMPARE(read.toldText(), std::optional(texts::failure(kind)));
    QVERIFY(!read.coreText);
    QCOMPARE(agent.isRunning(), stop);
    QCOMPARE(agent.isPolling(), stop);
    QCOMPARE(m_notifications, 0);
}

// While starts are held the core is not asked, and there is nothing to tell.
void TestAgentService::heldStartAsksNothing() {
    AgentService& agent = service();
    agent.holdStarts(true);
    const AgentAnswer answer = await(agent.start());
    QCOMPARE(answer.outcome, Outcome::Held);
    QVERIFY(!answer.toldText());
    QVERIFY(FakeAgentCore::get().startArguments.empty());
    QVERIFY(!agent.isRunning());
}

void TestAgentService::statusPolls_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("notifications");

    // The service has just started: running true, connected false.
    QTest::newRow("unchanged") << R"({"running":true,"connected":false})" << true << false << 0;
    QTest::newRow("connected") << R"({"running":true,"connected":true})" << true << true << 1;
    QTest::newRow("text true is not true")
        << R"({"running":"true","connected":"true"})" << false << false << 1;
    QTest::newRow("1 is not true") << R"({"running":1,"connected":true})" << false << true << 1;
    QTest::newRow("missing keys") << R"({})" << false << false << 1;
    QTest::newRow("null") << R"({"running":null,"connected":null})" << false << false << 1;
}

void TestAgentService::statusPolls() {
    QFETCH(QString, answer);
    QFETCH(bool, running);
    QFETCH(bool, connected);
    QFETCH(int, notifications);

    AgentService& agent = service();
    await(agent.start());
    m_notifications = 0;
    FakeAgentCore::get().statusAnswer = answer.toStdString();
    AgentService::TestSeam::pollStatus(agent);
    QCOMPARE(agent.isRunning(), running);
    QCOMPARE(agent.isConnected(), connected);
    QCOMPARE(m_notifications, notifications);
}

void TestAgentService::logPolls_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("notifications");
    QTest::addColumn<bool>("fails");

    // Before each row the service holds one line, "old", at offset 1.
    const QStringList old{"old"};
    QTest::newRow("two lines and an offset")
        << logsAnswer({"a", "b"}, "3") << QStringList{"old", "a", "b"} << 3 << 1 << false;
    QTest::newRow("no lines: the offset stays") << logsAnswer({}, "5") << old << 1 << 0 << false;
    QTest::newRow("offset without logs key") << R"({"offset":9})" << old << 1 << 0 << false;
    QTest::newRow("null logs") << R"({"logs":null,"offset":9})" << old << 1 << 0 << false;
    QTest::newRow("one line, no offset")
        << logsAnswer({"a"}, {}) << QStringList{"old", "a"} << 1 << 1 << false;
    QTest::newRow("one line, null offset")
        << logsAnswer({"a"}, "null") << QStringList{"old", "a"} << 1 << 1 << false;
    QTest::newRow("offset as text fails") << logsAnswer({"a"}, R"("2")") << old << 1 << 0 << true;
    QTest::newRow("offset 5.0 fails") << logsAnswer({"a"}, "5.0") << old << 1 << 0 << true;
    QTest::newRow("fractional offset fails without lines")
        << logsAnswer({}, "2.5") << old << 1 << 0 << true;
    QTest::newRow("offset beyond 32 bits fails")
        << logsAnswer({"a"}, "4294967296") << old << 1 << 0 << true;
    QTest::newRow("offset 2^31 fails") << logsAnswer({"a"}, "2147483648") << old << 1 << 0 << true;
    QTest::newRow("largest 32-bit offset")
        << logsAnswer({"a"}, "2147483647") << QStringList{"old", "a"} << 2147483647 << 1 << false;
    QTest::newRow("logs not an array fails")
        << R"({"logs":"a","offset":2})" << old << 1 << 0 << true;
    QTest::newRow("a line that is not text fails")
        << R"({"logs":["a",5],"offset":3})" << old << 1 << 0 << true;
}

void TestAgentService::logsStayWithinTheirLimits_data() {
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("lineChars");
    QTest::addColumn<bool>("offsetAtTheEnd");
    QTest::addColumn<bool>("fails");
    const int limit = int(AgentService::kMaxLogLineChars);
    QTest::newRow("a line at the limit stays whole") << 3 << limit << true << false;
    QTest::newRow("a line of 100 KiB is cut with the mark") << 3 << 100 * 1024 << true << false;
    // 15 MB: as much as the stand-in core hands out, past the answer limit.
    QTest::newRow("150 lines of 100 KiB: read to the answer limit, the ring within its bytes")
        << 150 << 100 * 1024 << true << false;
    QTest::newRow("an answer past its limit without its offset at the end: nothing kept")
        << 150 << 100 * 1024 << false << true;
}

// A core that logs without measure: each line within its limit, with a mark where it was cut;
// one answer read only as far as its limit; the ring within its bytes.
void TestAgentService::logsStayWithinTheirLimits() {
    QFETCH(int, lineCount);
    QFETCH(int, lineChars);
    QFETCH(bool, offsetAtTheEnd);
    QFETCH(bool, fails);
    std::string answer = offsetAtTheEnd ? "{\"logs\":[" : "{\"offset\":7,\"logs\":[";
    for (int i = 0; i < lineCount; ++i)
        answer += (i ? ",\"" : "\"") + std::string(size_t(lineChars), 'a' + char(i % 26)) + "\"";
    answer += offsetAtTheEnd ? "],\"offset\":7}" : "]}";
    auto& core = FakeAgentCore::get();
    core.logsAnswer = [answer](std::int32_t) { return std::optional(answer); };
    AgentService& agent = service();
    bool failed = false;
    try {
        AgentService::TestSeam::pollLogs(agent);
    } catch (const std::runtime_error&) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    if (fails) {
        QVERIFY(agent.logs().empty());
        QCOMPARE(agent.logOffset(), 0);
        return;
    }
    QCOMPARE(agent.logOffset(), 7);
    qsizetype bytes = 0;
    for (const QString& line : agent.logs()) {
        bytes += line.size() * 2;
        QVERIFY(line.size() <= AgentService::kMaxLogLineChars + TessalFFI::kCutMark.size() ||
                line.startsWith(QStringLiteral("……")));
    }
    QVERIFY2(bytes <= AgentService::kMaxLogBytes, qPrintable(QString::number(bytes)));
    const QString& first = agent.logs().front();
    if (lineChars <= AgentService::kMaxLogLineChars) {
        QCOMPARE(first,
                 QString(lineChars,
                         QLatin1Char('a' + char((lineCount - int(agent.logs().size())) % 26))));
    } else {
        QVERIFY(first.endsWith(TessalFFI::kCutMark));
        QCOMPARE(first.size(), AgentService::kMaxLogLineChars + TessalFFI::kCutMark.size());
    }
    const bool pastTheAnswerLimit = qsizetype(answer.size()) > TessalFFI::kMaxLogAnswerBytes;
    QCOMPARE(agent.logs().back().startsWith(QStringLiteral("……")), pastTheAnswerLimit);
}

void TestAgentService::logPolls() {
    QFETCH(QString, answer);
    QFETCH(QStringList, lines);
    QFETCH(int, offset);
    QFETCH(int, notifications);
    QFETCH(bool, fails);

    auto& core = FakeAgentCore::get();
    AgentService& agent = service();
    core.logsAnswer = [](std::int32_t) {
        return std::optional<std::string>(R"({"logs":["old"],"offset":1})");
    };
    AgentService::TestSeam::pollLogs(agent);
    m_notifications = 0;

    core.logsAnswer = [answer](std::int32_t) { return std::optional(answer.toStdString()); };
    bool failed = false;
    try {
        AgentService::TestSeam::pollLogs(agent);
    } catch (const std::runtime_error&) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    QCOMPARE(QStringList(agent.logs().begin(), agent.logs().end()), lines);
    QCOMPARE(agent.logOffset(), offset);
    QCOMPARE(m_notifications, notifications);
    QCOMPARE(core.logOffsets.back(), 1);
}

void TestAgentService::logListKeepsTheNewest1000_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("arriving");
    QTest::newRow("1000 kept, 5 new") << 1000 << 5;
    QTest::newRow("1500 in one answer") << 0 << 1500;
    QTest::newRow("999 kept, 1001 new") << 999 << 1001;
}

void TestAgentService::logListKeepsTheNewest1000() {
    QFETCH(int, before);
    QFETCH(int, arriving);
    auto& core = FakeAgentCore::get();
    AgentService& agent = service();
    if (before > 0) {
        core.logsAnswer = [&](std::int32_t) {
            return std::optional(
                logsAnswer(numbered(0, before), QString::number(before)).toStdString());
        };
        AgentService::TestSeam::pollLogs(agent);
    }
    core.logsAnswer = [&](std::int32_t) {
        return std::optional(
            logsAnswer(numbered(before, arriving), QString::number(before + arriving))
                .toStdString());
    };
    AgentService::TestSeam::pollLogs(agent);
    const int total = before + arriving;
    QCOMPARE(agent.logs().size(), size_t(1000));
    QCOMPARE(agent.logs().front(), QStringLiteral("line %1").arg(total - 1000));
    QCOMPARE(agent.logs().back(), QStringLiteral("line %1").arg(total - 1));
    QCOMPARE(agent.logOffset(), total);
}

void TestAgentService::oneTimerPairAfterADoubleStartAndNoneAfterStop() {
    AgentService& agent = service();
    await(agent.start());
    await(agent.start());
    QVERIFY(agent.isPolling());

    // One pair means one log poll per second: wait for the first and check no twin came with it.
    auto& core = FakeAgentCore::get();
    QTRY_COMPARE_WITH_TIMEOUT(core.logOffsets.size(), size_t(1), 3000);
    QTest::qWait(300); // the point: a twin timer would poll again within this time
    QCOMPARE(core.logOffsets.size(), size_t(1));

    agent.stop();
    QVERIFY(!agent.isPolling());
    const size_t polls = core.logOffsets.size() + size_t(core.statusCalls);
    QTest::qWait(1200); // the point: no poll comes in a whole log period after the stop
    QCOMPARE(core.logOffsets.size() + size_t(core.statusCalls), polls);
}

void TestAgentService::firstPollsComeOnTheirOwnPeriods() {
    // The log poll ticks every second and the status poll every two; swapped periods, or a poll
    // fired at the start, would move the first calls.
    using namespace std::chrono;
    auto& core = FakeAgentCore::get();
    AgentService& agent = service();
    const auto started = steady_clock::now();
    await(agent.start());
    QTRY_VERIFY_WITH_TIMEOUT(!core.statusTimes.empty(), 5000);
    QVERIFY(!core.logTimes.empty());
    const auto firstLog = duration_cast<milliseconds>(core.logTimes.front() - started).count();
    const auto firstStatus =
        duration_cast<milliseconds>(core.statusTimes.front() - started).count();
    // Qt's coarse timers may fire up to 5% early; nothing bounds how late a loaded machine is.
    QVERIFY2(firstLog >= 900, qPrintable(QString::number(firstLog)));
    QVERIFY2(firstStatus >= 1850, qPrintable(QString::number(firstStatus)));
    QVERIFY2(core.logTimes.front() < core.statusTimes.front(), "the log poll comes first");
}

void TestAgentService::realTicksPollAndKeepTickingAfterAFailure() {
    auto& core = FakeAgentCore::get();
    core.logsAnswer = [](std::int32_t) { return std::optional<std::string>("not json"); };
    AgentService& agent = service();
    await(agent.start());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Uncaught error: .*"));
    QTRY_COMPARE_WITH_TIMEOUT(core.logOffsets.size(), size_t(1), 3000);

    core.logsAnswer = [](std::int32_t) {
        return std::optional<std::string>(R"({"logs":["hello"],"offset":1})");
    };
    core.statusAnswer = R"({"running":true,"connected":true})";
    QTRY_VERIFY_WITH_TIMEOUT(agent.isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(agent.logs().size(), size_t(1), 3000);
    QCOMPARE(agent.logs().back(), QStringLiteral("hello"));
}

void TestAgentService::destructionStopsPollingButNotTheAgent() {
    auto& core = FakeAgentCore::get();
    await(service().start());
    QVERIFY(m_service->isPolling());
    m_service.reset();
    QCOMPARE(core.stopCalls, 0);
    const size_t polls = core.logOffsets.size() + size_t(core.statusCalls);
    QTest::qWait(1200); // the point: no poll comes in a whole log period after the service went
    QCOMPARE(core.logOffsets.size() + size_t(core.statusCalls), polls);
}

void TestAgentService::listenersAreToldInConnectionOrderAndCanLeave() {
    AgentService& agent = service();
    QStringList calls;
    const auto a = connect(&agent, &AgentService::changed, this, [&] { calls << "a"; });
    connect(&agent, &AgentService::changed, this, [&] { calls << "b"; });
    QSignalSpy changed(&agent, &AgentService::changed);
    await(agent.start());
    QCOMPARE(calls, QStringList({"a", "b"}));
    QCOMPARE(changed.count(), 1);
    disconnect(a);
    agent.stop();
    QCOMPARE(calls, QStringList({"a", "b", "b"}));
}

QTEST_GUILESS_MAIN(TestAgentService)
#include "test_agent_service.moc"
