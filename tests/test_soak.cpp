// A busy agent core for a while: the log list stays at 1000 lines, memory stays flat and the
// timers do not pile up. NARVEX_SOAK_SECONDS sets the length (60 by default; longer by hand).
#include "await.h"
#include "fixture_server.h"
#include "platform/integrations.h"
#include "services/agent_service.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QFile>
#include <QTest>

// g++ says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NARVEX_CLANG_ASAN
#endif
#endif

using testing_support::await;

namespace {
long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void busyCoreForAWhile();
};

void TestSoak::busyCoreForAWhile() {
    const int seconds = qEnvironmentVariableIntValue("NARVEX_SOAK_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("NARVEX_SOAK_SECONDS")
                            : 60;
    qputenv("NARVEX_STANDIN_LOG_BURST", "200"); // 2000 lines a second
    FixtureServer console;
    console.on("POST", "/api/node/checkin", FixtureServer::json(200, R"({"ok":true})"));
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl() + "/update/"};
    TempStore store;
    await(store.store().write("token", "soak-token"));
    AgentService agent(testing_support::integrations());
    QTRY_VERIFY(!agent.config().token.isEmpty());
    QVERIFY(await(agent.start()).accepted());

    QTest::qWait(5000); // warm-up: the list fills and the allocator settles
    QCOMPARE(agent.logs().size(), size_t(1000));
    const long startKb = residentKb();
    const std::int32_t startOffset = agent.logOffset();
    QElapsedTimer clock;
    clock.start();
    long peakKb = startKb;
    while (clock.elapsed() < seconds * 1000) {
        QTest::qWait(1000);
        peakKb = std::max(peakKb, residentKb());
        QCOMPARE(agent.logs().size(), size_t(1000));
        // Its two timers are members, started once: none is made per tick.
        QVERIFY(agent.isPolling());
        QCOMPARE(agent.findChildren<QTimer*>().size(), 0);
    }
    const long endKb = residentKb();
    const std::int32_t lines = agent.logOffset() - startOffset;
    qInfo("soak: %d s, %d lines read, resident %ld kB -> %ld kB (peak %ld kB)", seconds, lines,
          startKb, endKb, peakKb);
    QVERIFY2(lines > seconds * 1000, "the core was busy and the polls kept up");
#if defined(__SANITIZE_ADDRESS__) || defined(NARVEX_CLANG_ASAN)
    // AddressSanitizer holds freed memory in quarantine, so resident size says nothing here.
    Q_UNUSED(endKb);
#else
    QVERIFY2(endKb - startKb < 8 * 1024, "resident memory grew by more than 8 MiB");
#endif
    QVERIFY(agent.stop().accepted());
    QVERIFY(!agent.isPolling());
}

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
