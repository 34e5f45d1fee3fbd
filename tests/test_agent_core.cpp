// The stand-in agent core through the real bridge and service, checking in with a loopback server.
#include "await.h"
#include "fixture_server.h"
#include "services/agent_service.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QTest>
#include <cstring>
#include <link.h>

using platform::Json;
using testing_support::await;

namespace {

bool transportLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "narvex_agent_transport"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

} // namespace

class TestAgentCore : public QObject {
    Q_OBJECT
private slots:
    void startRefusals_data();
    void startRefusals();
    void connectsLogsAndStops();
};

void TestAgentCore::startRefusals_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("reason");
    const QString ok = R"("node_id":"n","connect_ip":[],"debug":false)";
    QTest::newRow("empty object") << "{}"
                                  << "server";
    QTest::newRow("empty server") << R"({"server":"","token":"t",)" + ok + "}"
                                  << "server";
    QTest::newRow("empty token") << R"({"server":"http://127.0.0.1:9","token":"",)" + ok + "}"
                                 << "token";
    QTest::newRow("token not text") << R"({"server":"http://127.0.0.1:9","token":5,)" + ok + "}"
                                    << "token";
    QTest::newRow("debug not boolean")
        << R"({"server":"http://127.0.0.1:9","token":"t","node_id":"n","connect_ip":[],"debug":"no"})"
        << "debug";
}

void TestAgentCore::startRefusals() {
    QFETCH(QString, config);
    QFETCH(QString, reason);
    const Json answer =
        TessalFFI(testing_support::integrations().symbols).startAgent(platform::parseJson(config));
    QVERIFY(!answer.contains("status"));
    QVERIFY2(QString::fromStdString(answer.value("error", "")).contains(reason),
             answer.dump().c_str());
}

void TestAgentCore::connectsLogsAndStops() {
    const QByteArray token = "secret-node-token-42";
    FixtureServer console;
    console.on("POST", "/api/node/checkin", [&](const FixtureServer::Request& request) {
        if (request.header("Authorization") != "Bearer " + token)
            return FixtureServer::json(401, R"({"message":"unknown node"})");
        return FixtureServer::json(200, R"({"ok":true})");
    });

    TempStore store;
    await(store.store().write("token", QString::fromLatin1(token)));
    AgentService agent(testing_support::integrations());
    QTRY_VERIFY(!agent.config().nodeId.isEmpty());
    QCOMPARE(TessalFFI(testing_support::integrations().symbols).getVersion(),
             QStringLiteral(NARVEX_TEST_VERSION));

    // The configuration points at the build's console; aim the core at the loopback fixture.
    AgentConfig config = agent.config();
    config.server = console.baseUrl();
    // The HTTP and TLS stack is mapped when the agent first starts, not with the app.
    QVERIFY(!transportLoaded());
    const Json started =
        TessalFFI(testing_support::integrations().symbols).startAgent(config.toJson());
    QVERIFY2(started.contains("status"), started.dump().c_str());
    const Json again =
        TessalFFI(testing_support::integrations().symbols).startAgent(config.toJson());
    QVERIFY2(again.contains("error"), "a second start while running is refused");

    QTRY_VERIFY_WITH_TIMEOUT(
        TessalFFI(testing_support::integrations().symbols).getStatus().value("connected", false),
        5000);
    QVERIFY(transportLoaded());
    AgentService::TestSeam::pollStatus(agent);
    QVERIFY(agent.isRunning());
    QVERIFY(agent.isConnected());
    AgentService::TestSeam::pollLogs(agent);
    QVERIFY(!agent.logs().empty());
    for (const QString& line : agent.logs())
        QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));

    const AgentAnswer stopped = agent.stop();
    QVERIFY(stopped.accepted());
    QVERIFY(!agent.isRunning());
    const Json status = TessalFFI(testing_support::integrations().symbols).getStatus();
    QCOMPARE(status.value("running", true), false);
    const auto& first = console.requests().front();
    QCOMPARE(first.path, QByteArray("/api/node/checkin"));
    QVERIFY(console.unexpected().isEmpty());
}

QTEST_GUILESS_MAIN(TestAgentCore)
#include "test_agent_core.moc"
