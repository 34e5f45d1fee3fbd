// What the user sees and what is stored when the console or the agent core answer badly.
#include "await.h"
#include "fake_agent_core.h"
#include "fixture_server.h"
#include "loopback_console.h"
#include "narvex_app.h"
#include "pages/home_page.h"
#include "pages/login_page.h"
#include "platform/integrations.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using testing_support::await;

namespace {
const QByteArray kSignIn = "/api/auth/sign-in/email";
const QByteArray kGroup = "/api/node/group/local";
} // namespace

class TestBadInputs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void console_data();
    void console();
    void agentCore_data();
    void agentCore();
    void slowCoreStaysCorrect();
    void signOutWhateverTheConsoleSays_data();
    void signOutWhateverTheConsoleSays();

private:
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
};

void TestBadInputs::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
}

void TestBadInputs::cleanup() {
    m_console.reset();
    m_store.reset();
    platform::setStallLimitForTesting(std::nullopt);
}

void TestBadInputs::console_data() {
    QTest::addColumn<QByteArray>("path");   // the request that answers badly
    QTest::addColumn<QByteArray>("answer"); // raw bytes; empty: a chain of 6 redirects
    QTest::addColumn<QString>("errorPart"); // in the error box; empty: success
    QTest::addColumn<bool>("cookiesStored");
    QTest::addColumn<bool>("tokenStored");

    QTest::newRow("connection closed mid-answer")
        << kSignIn
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: sid=1\r\n"
                      "Content-Length: 400\r\n\r\n{\"user\":")
        << "" << false << false;
    // Qt reports the sixth hop as "too many redirects", or, when the server's close races
    // it, as an unknown error: either way an error, and nothing stored.
    QTest::newRow("six redirects") << kSignIn << QByteArray() << "" << false << false;
    QTest::newRow("invalid UTF-8 under application/json")
        << kSignIn << FixtureServer::json(200, "{\"user\":\"\xff\xfe\"}", {"Set-Cookie: sid=1"})
        << texts::failure(platform::FailureKind::AnswerUnreadable) << true << false;
    // Past the console JSON limit: ended as it arrives, the error box says so, nothing kept.
    QTest::newRow("a body of several megabytes")
        << kGroup
        << FixtureServer::json(200,
                               "{\"pad\":\"" + QByteArray(6 << 20, 'x') + "\",\"token\":\"big\"}")
        << texts::failure(platform::FailureKind::AnswerTooLarge) << true << false;
    QTest::newRow("JSON nested 10,000 deep")
        << kGroup
        << FixtureServer::json(200, "{\"token\":" + QByteArray(10000, '[') +
                                        QByteArray(10000, ']') + "}")
        << texts::failure(platform::FailureKind::AnswerIncomplete) << true << false;
    QTest::newRow("a refusal with several megabytes of message")
        << kSignIn << FixtureServer::json(400, "{\"message\":\"" + QByteArray(3 << 20, 'm') + "\"}")
        << texts::failure(platform::FailureKind::AnswerTooLarge) << false << false;
}

void TestBadInputs::console() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, answer);
    QFETCH(QString, errorPart);
    QFETCH(bool, cookiesStored);
    QFETCH(bool, tokenStored);

    m_console->on("POST", kSignIn, FixtureServer::json(200, "{}", {"Set-Cookie: sid=1"}));
    m_console->on("POST", kGroup, FixtureServer::json(200, R"({"token":"t"})"));
    if (answer.isEmpty()) {
        const int hops = 6;
        for (int i = 0; i < hops; ++i)
            m_console->on(
                "POST", i == 0 ? path : "/r" + QByteArray::number(i),
                FixtureServer::response(307, {}, {}, {"Location: /r" + QByteArray::number(i + 1)}));
        m_console->on("POST", "/r" + QByteArray::number(hops), FixtureServer::json(200, "{}"));
    } else {
        m_console->on("POST", path, answer);
    }

    ApiService api(testing_support::integrations());
    LoginPageState state;
    state.setApiService(&api);
    state.setEmail("a@b.c");
    state.setPassword("pw");
    state.submitPassword();
    QTRY_VERIFY(!state.loading());
    if (errorPart.isNull() || (errorPart.isEmpty() && tokenStored)) {
        QVERIFY2(!state.hasError(), qPrintable(state.error().left(200)));
    } else {
        QVERIFY(state.hasError());
        QVERIFY2(!state.error().isEmpty(), "the error box says what went wrong");
        if (!errorPart.isEmpty())
            QVERIFY2(state.error().contains(errorPart), qPrintable(state.error().left(200)));
    }
    QCOMPARE(await(m_store->store().read("auth_cookies")).has_value(), cookiesStored);
    QCOMPARE(await(m_store->store().read("token")).has_value(), tokenStored);
}

void TestBadInputs::agentCore_data() {
    QTest::addColumn<QString>("poll");
    QTest::addColumn<bool>("nullAnswer");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<HomePageState::Status>("status");
    QTest::addColumn<int>("lines");

    QTest::newRow("status: null") << "status" << true << QByteArray()
                                  << HomePageState::Status::Connecting << 0;
    QTest::newRow("status: invalid UTF-8")
        << "status" << false << QByteArray("{\"running\":\"\xff\"}")
        << HomePageState::Status::Connecting << 0;
    QTest::newRow("status: an array")
        << "status" << false << QByteArray("[true,true]") << HomePageState::Status::Connecting << 0;
    QTest::newRow("logs: offset beyond 32 bits")
        << "logs" << false << QByteArray(R"({"logs":["a"],"offset":8589934592})")
        << HomePageState::Status::Connecting << 0;
    QByteArray many = "{\"logs\":[";
    for (int i = 0; i < 1500; ++i)
        many += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
    many += "],\"offset\":1500}";
    QTest::newRow("logs: 1500 lines")
        << "logs" << false << many << HomePageState::Status::Connecting << 1000;
}

void TestBadInputs::agentCore() {
    QFETCH(QString, poll);
    QFETCH(bool, nullAnswer);
    QFETCH(QByteArray, answer);
    QFETCH(HomePageState::Status, status);
    QFETCH(int, lines);

    await(m_store->store().write("token", "tok"));
    AgentService agent(testing_support::integrations());
    QTRY_COMPARE(agent.config().token, QStringLiteral("tok"));
    HomePageState home;
    home.setAgentService(&agent);
    home.componentComplete();
    home.toggleAgent();
    QCOMPARE(home.status(), HomePageState::Status::Connecting);

    const std::optional<std::string> scripted =
        nullAnswer ? std::nullopt : std::optional<std::string>(answer.toStdString());
    if (poll == "status")
        FakeAgentCore::get().statusAnswer = scripted;
    else
        FakeAgentCore::get().logsAnswer = [scripted](int32_t) { return scripted; };
    if (lines == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Uncaught error: .*"));
    // A real tick: the failure is reported and the timers keep going.
    QTRY_VERIFY_WITH_TIMEOUT(poll == "status" ? FakeAgentCore::get().statusCalls > 0
                                              : !FakeAgentCore::get().logOffsets.empty(),
                             3000);
    // The tick that made the call has run to its end by the time the wait above sees the call.
    if (lines > 0)
        QTRY_COMPARE(int(agent.logs().size()), lines);
    QCOMPARE(home.status(), status);
    QCOMPARE(int(agent.logs().size()), lines);
    QVERIFY(agent.isPolling());
    QVERIFY(FakeAgentCore::get().eachReleasedExactlyOnce());
    agent.stop();
}

void TestBadInputs::slowCoreStaysCorrect() {
    await(m_store->store().write("token", "tok"));
    AgentService agent(testing_support::integrations());
    await(agent.start());
    FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
    FakeAgentCore::get().statusDelayMs = 300;
    QElapsedTimer frame;
    frame.start();
    AgentService::TestSeam::pollStatus(agent);
    const qint64 blocked = frame.elapsed();
    QVERIFY(agent.isConnected());
    // The bridge is synchronous by design: a slow core holds the interface thread this long.
    qInfo("a status answer that takes 300 ms blocks the interface thread for %lld ms", blocked);
    agent.stop();
}

void TestBadInputs::signOutWhateverTheConsoleSays_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no sign-out route") << FixtureServer::json(404, R"({"message":"Not found"})");
    QTest::newRow("refused") << FixtureServer::json(
        403, R"({"message":"Missing or null Origin","code":"MISSING_OR_NULL_ORIGIN"})");
    QTest::newRow("a page of markup") << FixtureServer::response(500, "text/html", "<h1>x</h1>");
    QTest::newRow("no answer") << FixtureServer::never();
}

// The console's end of the session is a courtesy to the account: whatever it answers, the
// sign-out happens at once and says nothing.
void TestBadInputs::signOutWhateverTheConsoleSays() {
    QFETCH(QByteArray, answer);
    platform::setStallLimitForTesting(std::chrono::milliseconds(500));
    m_console->on("POST", "/api/auth/sign-out", answer);
    await(m_store->store().write("auth_cookies", "sid=1"));
    await(m_store->store().write("token", "tok"));
    NarvexAppState app(testing_support::integrations());
    QSignalSpy toasts(app.notifier(), &Notifier::toast);
    app.start();
    QTRY_COMPARE(app.screen(), NarvexAppState::Screen::Home);
    app.signOut();
    QTRY_COMPARE(app.screen(), NarvexAppState::Screen::Login);
    QCOMPARE(toasts.count(), 0);
    QVERIFY(!await(m_store->store().read("token")).has_value());
    QVERIFY(!await(m_store->store().read("auth_cookies")).has_value());
    QTRY_COMPARE(m_console->requests().size(), size_t(1));
    QCOMPARE(m_console->requests().front().header("Cookie"), QByteArray("sid=1"));
}

QTEST_GUILESS_MAIN(TestBadInputs)
#include "test_bad_inputs.moc"
