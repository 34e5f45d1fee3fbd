#include "fake_agent_core.h"
#include "platform/failure.h"
#include "services/tessal_ffi.h"
#include "test_integrations.h"

#include <QTest>
#include <dlfcn.h>
#include <malloc.h>

using platform::Json;

namespace {
void* processSymbol(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}
} // namespace

class TestTessalFFI : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneInstanceAndSixLookups();
    void missingFunctionLeavesNoInstanceAndIsRetried();
    void startAgentReceivesZeroTerminatedUtf8Json();
    void answers_data();
    void answers();
    void startArgumentIsReleasedWhenTheAnswerIsNotJson();
};

void TestTessalFFI::init() {
    FakeAgentCore::get().reset();
    testing_support::integrations().symbols = nullptr;
}

void TestTessalFFI::cleanup() {
    QVERIFY2(FakeAgentCore::get().eachReleasedExactlyOnce(),
             "every text the core returned goes back through FreeCString exactly once");
}

void TestTessalFFI::oneInstanceAndSixLookups() {
    QStringList looked;
    TessalFFI ffi([&looked](const char* name) {
        looked.append(QString::fromLatin1(name));
        return processSymbol(name);
    });
    // Looked up once, when made: its calls look up nothing more.
    QCOMPARE(ffi.getVersion(), ffi.getVersion());
    QCOMPARE(looked, QStringList({"StartAgent", "StopAgent", "GetStatus", "GetLogs", "GetVersion",
                                  "FreeCString"}));
}

void TestTessalFFI::missingFunctionLeavesNoInstanceAndIsRetried() {
    bool getLogsMissing = true;
    int lookups = 0;
    const TessalFFI::SymbolLookup lookup = [&](const char* name) -> void* {
        ++lookups;
        if (getLogsMissing && QByteArrayView(name) == "GetLogs")
            return nullptr;
        return processSymbol(name);
    };
    try {
        TessalFFI made(lookup);
        QFAIL("creation must fail without GetLogs");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QByteArray(e.what()).contains("GetLogs"), e.what());
        QCOMPARE(platform::failureKindOf(e), platform::FailureKind::AgentCoreIncomplete);
    }
    getLogsMissing = false;
    lookups = 0;
    TessalFFI ffi(lookup);
    QCOMPARE(lookups, 6);
    QCOMPARE(ffi.getVersion(), QStringLiteral("1.2.3"));
}

void TestTessalFFI::startAgentReceivesZeroTerminatedUtf8Json() {
    Json config = Json::object();
    config["server"] = "http://127.0.0.1:1";
    config["token"] = "令牌-ü";
    config["node_id"] = "n";
    config["connect_ip"] = Json::array({"10.0.0.2"});
    config["debug"] = false;
    const Json answer = TessalFFI(testing_support::integrations().symbols).startAgent(config);
    QCOMPARE(answer.dump(), std::string(R"({"status":"starting"})"));
    // The fake copies its argument with strlen, so this also proves the terminating zero.
    QCOMPARE(
        FakeAgentCore::get().startArguments,
        std::vector<std::string>{
            "{\"server\":\"http://127.0.0.1:1\",\"token\":\"\xe4\xbb\xa4\xe7\x89\x8c-\xc3\xbc\","
            "\"node_id\":\"n\",\"connect_ip\":[\"10.0.0.2\"],\"debug\":false}"});
}

void TestTessalFFI::answers_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("succeeds");

    for (const char* function : {"start", "stop", "status", "logs"}) {
        const QString f = QString::fromLatin1(function);
        QTest::newRow(qPrintable(f + ": object")) << f << false << QByteArray(R"({"k":1})") << true;
        QTest::newRow(qPrintable(f + ": null pointer")) << f << true << QByteArray() << false;
        QTest::newRow(qPrintable(f + ": invalid UTF-8"))
            << f << false << QByteArray("{\"k\":\"\xff\"}") << false;
        QTest::newRow(qPrintable(f + ": not JSON")) << f << false << QByteArray("ok") << false;
        QTest::newRow(qPrintable(f + ": array")) << f << false << QByteArray("[1,2]") << false;
        QTest::newRow(qPrintable(f + ": empty")) << f << false << QByteArray("") << false;
    }
    QTest::newRow("version: plain text") << "version" << false << QByteArray("1.2.3") << true;
    QTest::newRow("version: not JSON is fine") << "version" << false << QByteArray("v2 {") << true;
    QTest::newRow("version: null pointer") << "version" << true << QByteArray() << false;
    QTest::newRow("version: invalid UTF-8") << "version" << false << QByteArray("1.\xc3") << false;
}

void TestTessalFFI::answers() {
    QFETCH(QString, function);
    QFETCH(bool, isNull);
    QFETCH(QByteArray, answer);
    QFETCH(bool, succeeds);

    auto& core = FakeAgentCore::get();
    const std::optional<std::string> scripted =
        isNull ? std::nullopt : std::optional<std::string>(answer.toStdString());
    core.startAnswer = core.stopAnswer = core.statusAnswer = core.versionAnswer = scripted;
    core.logsAnswer = [scripted](std::int32_t) { return scripted; };

    TessalFFI ffi(testing_support::integrations().symbols);
    bool ok = true;
    auto kind = platform::FailureKind::Unknown;
    try {
        if (function == "start")
            ffi.startAgent(Json::object());
        else if (function == "stop")
            ffi.stopAgent();
        else if (function == "status")
            ffi.getStatus();
        else if (function == "logs")
            ffi.getLogs(7);
        else
            QCOMPARE(ffi.getVersion(), QString::fromUtf8(answer));
    } catch (const std::runtime_error& e) {
        ok = false;
        kind = platform::failureKindOf(e);
    }
    QCOMPARE(ok, succeeds);
    // Each fault is the core's kind, not a server's.
    if (!ok)
        QCOMPARE(kind, isNull ? platform::FailureKind::AgentCoreSilent
                              : platform::FailureKind::AgentCoreUnreadable);
    QCOMPARE(core.releases.size(), size_t(isNull ? 0 : 1));
    if (function == "logs")
        QCOMPARE(core.logOffsets, std::vector<std::int32_t>{7});
}

void TestTessalFFI::startArgumentIsReleasedWhenTheAnswerIsNotJson() {
    // A large argument is served by its own mapping, so whether it was released shows in the
    // allocator's count of mapped bytes.
    Json config = Json::object();
    config["token"] = std::string(8 << 20, 'x');
    auto& core = FakeAgentCore::get();
    core.startAnswer = "not json";
    TessalFFI ffi(testing_support::integrations().symbols);

    const size_t before = mallinfo2().hblkhd;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ffi.startAgent(config));
    core.startArguments.clear();
    core.startArguments.shrink_to_fit();
    const size_t after = mallinfo2().hblkhd;
    QVERIFY2(after < before + (1 << 20),
             qPrintable(QStringLiteral("mapped bytes grew from %1 to %2").arg(before).arg(after)));
}

QTEST_GUILESS_MAIN(TestTessalFFI)
#include "test_tessal_ffi.moc"
