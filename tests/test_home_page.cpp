// The home screen, the update check and the settings screen: state objects against the fake
// agent core and loopback servers, and the real views offscreen.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "narvex_app.h"
#include "pages/config_page.h"
#include "pages/home_page.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "recording_opener.h"
#include "services/texts.h"
#include "services/update_service.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using testing_support::await;
using Status = HomePageState::Status;

class TestHomePage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void versions_data();
    void versions();
    void noAnswerIsAnError();
    void notAVersion_data();
    void notAVersion();

    void toggle_data();
    void toggle();
    void bridgeFaultIsTold_data();
    void bridgeFaultIsTold();
    void connectedStopsTheSpinner();
    void copyingAnAddress();
    void silentCheckAtSetUp_data();
    void silentCheckAtSetUp();

    void manualCheck_data();
    void manualCheck();
    void manualCheckWithoutAKnownVersionFails();
    void oneCheckAtATimeAndNothingAfterLeaving();

    void viewBadgesAndCopy_data();
    void viewBadgesAndCopy();
    void viewWithoutAddressesOrTokenOpensSettings();
    void viewDownloadClosesTheDialogFirst();
    void viewFailedCheckOffersNothing_data();
    void viewFailedCheckOffersNothing();

private:
    // An answer the server has already sent reaches the app before the answer to a request of
    // our own asked later: waiting for ours waits for the app's to be handled.
    static void afterAnswersSent() {
        // A server of its own keeps this request out of m_updates->requests(), whose size the
        // tests compare with exact counts.
        FixtureServer barrier;
        barrier.on("GET", "/", FixtureServer::json(200, "{}"));
        await(platform::httpGet(barrier.url("/")));
    }
    // The path has to match the update address registered in init(), which ends in /update/. Tests
    // call this again after init(), and the later answer is the one that counts.
    void serveVersion(const QByteArray& answer) { m_updates->on("GET", "/update/VERSION", answer); }
    std::unique_ptr<AgentService> makeAgent(const QString& token);

    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
    std::unique_ptr<FixtureServer> m_updates;
    // Not owned: the platform holds the opener from init() until cleanup() registers null, and the
    // pointer may be used only in between.
    RecordingOpener* m_opener = nullptr;
};

void TestHomePage::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = std::make_unique<FixtureServer>();
    m_updates = std::make_unique<FixtureServer>();
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_updates->baseUrl() + "/update/"};
    serveVersion(FixtureServer::response(200, "text/plain", "1.2.3\n"));
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([] {
        return QList<QHostAddress>{QHostAddress("10.0.0.2"), QHostAddress("192.168.7.9")};
    });
    auto opener = std::make_unique<RecordingOpener>();
    m_opener = opener.get();
    testing_support::integrations().urlOpener = std::move(opener);
}

void TestHomePage::cleanup() {
    testing_support::integrations().urlOpener = nullptr;
    testing_support::integrations().interfaces = nullptr;
    m_console.reset();
    m_updates.reset();
    m_store.reset();
}

std::unique_ptr<AgentService> TestHomePage::makeAgent(const QString& token) {
    if (!token.isEmpty())
        await(m_store->store().write("token", token));
    auto agent = std::make_unique<AgentService>(testing_support::integrations());
    if (!QTest::qWaitFor([&] { return !agent->config().nodeId.isEmpty(); }))
        qWarning("the agent configuration did not load");
    return agent;
}

// An update means that the two strings differ, not that the server's version is higher: 1.3.9 is
// offered to a user of 1.4.0, and v1.4.0 counts as different from 1.4.0.
void TestHomePage::versions_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("update");

    const auto text = [](const QByteArray& body) {
        return FixtureServer::response(200, "text/plain", body);
    };
    QTest::newRow("same version with a line break") << text("1.4.0\n") << "1.4.0"
                                                    << "1.4.0" << false;
    // Only the server's answer is trimmed. The current version is compared as it stands, so its
    // trailing space makes "1.4.0 " differ from "1.4.0".
    QTest::newRow("trailing space on the current version") << text("1.4.0") << "1.4.0 "
                                                           << "1.4.0" << true;
    QTest::newRow("a leading v") << text("v1.4.0") << "1.4.0"
                                 << "v1.4.0" << true;
    QTest::newRow("an older server version") << text("1.3.9") << "1.4.0"
                                             << "1.3.9" << true;
    // The length is measured after trimming: 64 digits and a line break make a body of 65 bytes,
    // yet the version is accepted. The row "65 characters" in notAVersion_data() lies one past
    // this bound.
    const QString longest(UpdateService::kMaxVersionLength, u'9');
    QTest::newRow("64 characters") << text(longest.toLatin1() + "\n") << "1.4.0" << longest << true;
    // The status need not be exactly 200. A 203 with a proper body is taken like any other
    // version.
    QTest::newRow("a 203 is an answer")
        << FixtureServer::response(203, "text/plain", "1.4.0") << "1.4.0"
        << "1.4.0" << false;
    // The body starts with an ideographic space and ends with a no-break space and CR LF. Trimming
    // has to work on the decoded text, since in UTF-8 those two spaces take several bytes each.
    QTest::newRow("Unicode white space is trimmed")
        << FixtureServer::response(200, "text/plain; charset=utf-8",
                                   QStringLiteral("\u3000 1.4.0\u00a0\r\n").toUtf8())
        << "1.4.0"
        << "1.4.0" << false;
}

void TestHomePage::versions() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, current);
    QFETCH(QString, latest);
    QFETCH(bool, update);
    serveVersion(answer);
    const UpdateInfo info =
        await(UpdateService(testing_support::integrations()).checkUpdate(current));
    QCOMPARE(info.currentVersion, current);
    QCOMPARE(info.latestVersion, latest);
    QCOMPARE(info.hasUpdate, update);
    QCOMPARE(info.downloadUrl,
             update ? m_updates->baseUrl() + "/update/app/narvex-ios.ipa" : QString());
}

void TestHomePage::noAnswerIsAnError() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    testing_support::integrations().servers = platform::ServerUrls{m_console->baseUrl(), closed};
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, await(UpdateService(testing_support::integrations()).checkUpdate("1")));
}

void TestHomePage::notAVersion_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    const QString status = QStringLiteral("The update server answered with status %1");
    const QString notVersion = QStringLiteral("The update server's answer is not a version");
    const auto text = [](const QByteArray& body) {
        return FixtureServer::response(200, "text/plain", body);
    };
    QTest::newRow("404 with an error page")
        << FixtureServer::response(404, "text/html", " <h1>Not Found</h1>\n") << status.arg(404);
    QTest::newRow("404 with a version as its body")
        << FixtureServer::response(404, "text/plain", "1.4.0") << status.arg(404);
    QTest::newRow("500 with an empty body")
        << FixtureServer::response(500, "text/plain", "") << status.arg(500);
    QTest::newRow("204") << FixtureServer::response(204, "text/plain", "") << notVersion;
    QTest::newRow("a captive portal's page")
        << FixtureServer::response(200, "text/html; charset=utf-8",
                                   "<!DOCTYPE html><html><body>Sign in to the Wi-Fi</body></html>")
        << notVersion;
    QTest::newRow("empty") << text("") << notVersion;
    QTest::newRow("only line breaks") << text("\n\n") << notVersion;
    QTest::newRow("two lines") << text("1.4.0\n1.5.0\n") << notVersion;
    QTest::newRow("a line separator")
        << FixtureServer::response(200, "text/plain; charset=utf-8",
                                   QStringLiteral("1.4.0\u20281.5.0").toUtf8())
        << notVersion;
    QTest::newRow("65 characters") << text(QByteArray(65, '9')) << notVersion;
    QTest::newRow("5 MB: ended at the VERSION limit, never read whole")
        << text(QByteArray(5 * 1024 * 1024, '1'))
        << QString::fromUtf8(platform::AnswerTooLargeError(platform::kVersionLimit).what());
    QTest::newRow("markup without a page") << text("1.4.0<br>") << notVersion;
    // A version that reads as another is none: each control and format character.
    const struct {
        const char* name;
        char16_t c;
    } tricks[] = {{"NUL", 0x0000},    {"a tab", 0x0009},        {"ESC", 0x001b},
                  {"DEL", 0x007f},    {"a C1 control", 0x0090}, {"U+200B", 0x200b},
                  {"U+200C", 0x200c}, {"U+200D", 0x200d},       {"U+200E", 0x200e},
                  {"U+200F", 0x200f}, {"U+202A", 0x202a},       {"U+202B", 0x202b},
                  {"U+202C", 0x202c}, {"U+202D", 0x202d},       {"U+202E", 0x202e},
                  {"U+2066", 0x2066}, {"U+2067", 0x2067},       {"U+2068", 0x2068},
                  {"U+2069", 0x2069}, {"U+FEFF inside", 0xfeff}};
    for (const auto& trick : tricks) {
        const QString version = QStringLiteral("1.0") + QChar(trick.c) + QStringLiteral(".0");
        QTest::addRow("%s inside", trick.name)
            << FixtureServer::response(200, "text/plain; charset=utf-8", version.toUtf8())
            << notVersion;
    }
    QTest::newRow("U+200B after the version")
        << FixtureServer::response(200, "text/plain; charset=utf-8",
                                   QStringLiteral("1.4.0\u200b").toUtf8())
        << notVersion;
    QTest::newRow("U+202E before a reversed version")
        << FixtureServer::response(200, "text/plain; charset=utf-8",
                                   QStringLiteral("\u202e0.0.9").toUtf8())
        << notVersion;
}

void TestHomePage::notAVersion() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    serveVersion(answer);
    QCOMPARE(testing_support::errorOf(
                 UpdateService(testing_support::integrations()).checkUpdate("1.4.0")),
             error);
}

void TestHomePage::toggle_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("startAnswer");
    QTest::addColumn<QString>("stopAnswer"); // empty: no second press
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("openedSettings");
    QTest::addColumn<int>("startCalls");
    QTest::addColumn<Status>("status");

    QTest::newRow("no token: settings, no start")
        << ""
        << R"({"status":"ok"})"
        << ""
        << "请先配置服务器和令牌" << true << 0 << Status::Stopped;
    QTest::newRow("a start with only status") << "tok"
                                              << R"({"status":"ok"})"
                                              << ""
                                              << "" << false << 1 << Status::Connecting;
    QTest::newRow("a start with status and error")
        << "tok"
        << R"({"status":"ok","error":"slow network"})"
        << ""
        << "slow network" << false << 1 << Status::Connecting;
    QTest::newRow("a start refused") << "tok"
                                     << R"({"error":"bad token"})"
                                     << ""
                                     << "bad token" << false << 1 << Status::Stopped;
    // A start the core does not confirm is told, whatever it answered.
    QTest::newRow("an error that is not text: not started, told so")
        << "tok"
        << R"({"error":42})"
        << "" << texts::failure(platform::FailureKind::AgentNotStarted) << false << 1
        << Status::Stopped;
    QTest::newRow("neither status nor error: not started, told so")
        << "tok"
        << R"({})"
        << "" << texts::failure(platform::FailureKind::AgentNotStarted) << false << 1
        << Status::Stopped;
    QTest::newRow("a stop with neither status nor error: not stopped, told so")
        << "tok"
        << R"({"status":"ok"})"
        << R"({})" << texts::failure(platform::FailureKind::AgentNotStopped) << false << 1
        << Status::Connecting;
    // The core's text passes the one redaction: the token shows in no spelling.
    QTest::newRow("a start refused naming the token upper-cased")
        << "Nt-7fQ2xK9pL4zR8"
        << R"({"error":"node token NT-7FQ2XK9PL4ZR8 rejected by server"})"
        << ""
        << "node token •••• rejected by server" << false << 1 << Status::Stopped;
    QTest::newRow("a stop refused naming the token split by a zero-width space")
        << "Nt-7fQ2xK9pL4zR8"
        << R"({"status":"ok"})"
        << R"({"error":"node token Nt-7fQ2\u200bxK9pL4zR8 still in use"})"
        << "node token •••• still in use" << false << 1 << Status::Connecting;
    QTest::newRow("a stop with only error keeps running")
        << "tok"
        << R"({"status":"ok"})"
        << R"({"error":"busy"})"
        << "busy" << false << 1 << Status::Connecting;
}

void TestHomePage::toggle() {
    QFETCH(QString, token);
    QFETCH(QString, startAnswer);
    QFETCH(QString, stopAnswer);
    QFETCH(QString, toast);
    QFETCH(bool, openedSettings);
    QFETCH(int, startCalls);
    QFETCH(Status, status);

    auto& core = FakeAgentCore::get();
    core.startAnswer = startAnswer.toStdString();
    auto agent = makeAgent(token);
    HomePageState state;
    state.setAgentService(agent.get());
    state.componentComplete();
    Notifier notifier;
    state.setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    QSignalSpy settings(&state, &HomePageState::openConfig);

    // The bridge answers synchronously: a tap's start or stop has run to its end on return.
    state.toggleAgent();
    if (!stopAnswer.isEmpty()) {
        QCOMPARE(toasts.count(), 0);
        core.stopAnswer = stopAnswer.toStdString();
        state.toggleAgent();
        QCOMPARE(core.stopCalls, 1);
    }
    QCOMPARE(int(core.startArguments.size()), startCalls);
    QCOMPARE(settings.count(), openedSettings ? 1 : 0);
    QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
    if (!toast.isEmpty()) {
        QCOMPARE(toasts.first().at(0).toString(), toast);
        QCOMPARE(toasts.first().at(1).toBool(), true);
    }
    QCOMPARE(state.status(), status);
    QCOMPARE(state.spinning(), status == Status::Connecting);
    QCOMPARE(state.running(), status != Status::Stopped);
}

// A start or stop whose answer the bridge cannot read is told in words, not only logged.
void TestHomePage::bridgeFaultIsTold_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("silent"); // the core answers a null pointer
    QTest::addColumn<QString>("toast");
    QTest::addColumn<Status>("status");
    const QString silent = texts::failure(platform::FailureKind::AgentCoreSilent);
    const QString unreadable = texts::failure(platform::FailureKind::AgentCoreUnreadable);
    QTest::newRow("start: no answer") << false << true << silent << Status::Stopped;
    QTest::newRow("start: invalid UTF-8") << false << false << unreadable << Status::Stopped;
    QTest::newRow("stop: no answer") << true << true << silent << Status::Connecting;
    QTest::newRow("stop: invalid UTF-8") << true << false << unreadable << Status::Connecting;
}

void TestHomePage::bridgeFaultIsTold() {
    QFETCH(bool, stop);
    QFETCH(bool, silent);
    QFETCH(QString, toast);
    QFETCH(Status, status);
    auto& core = FakeAgentCore::get();
    auto agent = makeAgent("tok");
    HomePageState state;
    state.setAgentService(agent.get());
    Notifier notifier;
    state.setNotifier(&notifier);
    state.componentComplete();
    QSignalSpy toasts(&notifier, &Notifier::toast);
    const std::optional<std::string> fault =
        silent ? std::nullopt : std::optional<std::string>("{\"status\":\"\xc3\"}");
    if (stop) {
        state.toggleAgent();
        QVERIFY(state.running());
        core.stopAnswer = fault;
    } else {
        core.startAnswer = fault;
    }
    state.toggleAgent();
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(0).toString(), toast);
    QCOMPARE(toasts.first().at(1).toBool(), true);
    QCOMPARE(state.status(), status);
}

void TestHomePage::connectedStopsTheSpinner() {
    auto agent = makeAgent("tok");
    HomePageState state;
    state.setAgentService(agent.get());
    state.componentComplete();
    QSignalSpy redraws(&state, &HomePageState::changed);
    state.toggleAgent();
    QVERIFY(state.spinning());
    QCOMPARE(state.status(), HomePageState::Status::Connecting);
    FakeAgentCore::get().statusAnswer = R"({"running":true,"connected":true})";
    // The tap has already caused redraws of its own, so the poll is measured against the count
    // reached by now.
    const int before = redraws.count();
    // Runs a single status poll directly, without waiting for the agent's own schedule. The fake
    // answer has to be set before it.
    AgentService::TestSeam::pollStatus(*agent);
    // One poll gives one redraw, although status and spinner change together.
    QCOMPARE(redraws.count(), before + 1);
    QCOMPARE(state.status(), Status::Connected);
    QVERIFY(!state.spinning());
    // The core can also stop without a tap. The next poll must then bring the screen back to
    // Stopped, or the control would go on offering to stop an agent that no longer runs.
    FakeAgentCore::get().statusAnswer = R"({"running":false,"connected":false})";
    AgentService::TestSeam::pollStatus(*agent);
    QCOMPARE(state.status(), Status::Stopped);
    QVERIFY(!state.running());
}

void TestHomePage::copyingAnAddress() {
    HomePageState state;
    Notifier notifier;
    state.setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    state.copyAddress("10.0.0.2");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.2"));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("已复制 10.0.0.2"));
    QCOMPARE(toasts.first().at(1).toBool(), false);
}

void TestHomePage::silentCheckAtSetUp_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: nothing listens
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("logged"); // the failure's debug line
    QTest::newRow("same version: nothing")
        << FixtureServer::response(200, "text/plain", "1.2.3") << false << false;
    QTest::newRow("another version: the dialog")
        << FixtureServer::response(200, "text/plain", "2.0.0") << true << false;
    QTest::newRow("a broken answer: silence, and a debug line")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\ncut") << false << true;
}

void TestHomePage::silentCheckAtSetUp() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, offered);
    QFETCH(bool, logged);
    serveVersion(answer);
    auto agent = makeAgent("tok");
    QTest::failOnWarning(QRegularExpression(".*"));
    if (logged)
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Silent update check failed: "));
    HomePageState state;
    QSignalSpy dialogs(&state, &HomePageState::updateFound);
    Notifier notifier;
    state.setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    state.setAgentService(agent.get());
    state.componentComplete();
    QTRY_COMPARE(m_updates->requests().size(), size_t(1));
    if (offered)
        QTRY_COMPARE(dialogs.count(), 1);
    afterAnswersSent();
    QCOMPARE(dialogs.count(), offered ? 1 : 0);
    QCOMPARE(toasts.count(), 0);
    if (offered) {
        const auto info = dialogs.first().at(0).value<UpdateInfo>();
        QCOMPARE(info.latestVersion, QStringLiteral("2.0.0"));
        QCOMPARE(info.currentVersion, QStringLiteral("1.2.3"));
    }

    // A screen that has gone when the answer comes shows nothing.
    int late = 0;
    {
        HomePageState gone;
        connect(&gone, &HomePageState::updateFound, this, [&] { ++late; });
        gone.setAgentService(agent.get());
        gone.componentComplete();
    }
    QTRY_COMPARE(m_updates->requests().size(), size_t(2));
    afterAnswersSent();
    QCOMPARE(late, 0);
}

// The toast column holds the beginning of the expected text and not the whole, because the reason
// after "检查更新失败: " depends on the failure.
void TestHomePage::manualCheck_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the server is down
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("offered");
    QTest::newRow("up to date") << FixtureServer::response(200, "text/plain", "1.2.3\n")
                                << "已是最新版本" << false << false;
    QTest::newRow("an update") << FixtureServer::response(200, "text/plain", "1.3.0") << "" << false
                               << true;
    QTest::newRow("no network") << QByteArray() << "检查更新失败: " << true << false;
    // One byte past the limit is enough for a refusal. chopped(1) removes the last character of
    // the full text, since manualCheck() demands that an error toast be longer than the beginning
    // given here.
    QTest::newRow("a VERSION past its limit: ended, told in words")
        << FixtureServer::response(200, "text/plain", QByteArray(platform::kVersionLimit + 1, '1'))
        << texts::updateCheckFailed(texts::failure(platform::FailureKind::AnswerTooLarge))
               .chopped(1)
        << true << false;
}

void TestHomePage::manualCheck() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, toast);
    QFETCH(bool, error);
    QFETCH(bool, offered);
    if (answer.isEmpty()) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close();
        testing_support::integrations().servers =
            platform::ServerUrls{m_console->baseUrl(), closed};
    } else {
        serveVersion(answer);
    }
    auto agent = makeAgent("");
    ConfigPageState state;
    state.setAgentService(agent.get());
    QCOMPARE(state.version(), QStringLiteral("1.2.3"));
    QVERIFY(!state.checking());
    Notifier notifier;
    state.setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    QSignalSpy dialogs(&state, &ConfigPageState::updateFound);
    state.checkUpdate();
    QVERIFY(state.checking());
    QTRY_VERIFY(!state.checking());
    QCOMPARE(dialogs.count(), offered ? 1 : 0);
    QCOMPARE(toasts.count(), toast.isEmpty() ? 0 : 1);
    if (!toast.isEmpty()) {
        QVERIFY2(toasts.first().at(0).toString().startsWith(toast),
                 qPrintable(toasts.first().at(0).toString()));
        QCOMPARE(toasts.first().at(1).toBool(), error);
    }
    if (error)
        QVERIFY(toasts.first().at(0).toString().size() > toast.size());
}

// Against "未知" every published version looks newer: the check fails instead of offering one.
void TestHomePage::manualCheckWithoutAKnownVersionFails() {
    serveVersion(FixtureServer::response(200, "text/plain", "9.9.9"));
    FakeAgentCore::get().versionAnswer = std::nullopt;
    auto agent = makeAgent("");
    ConfigPageState state;
    state.setAgentService(agent.get());
    QCOMPARE(state.version(), texts::unknownVersion());
    Notifier notifier;
    state.setNotifier(&notifier);
    QSignalSpy toasts(&notifier, &Notifier::toast);
    QSignalSpy dialogs(&state, &ConfigPageState::updateFound);
    state.checkUpdate();
    QTRY_VERIFY(!state.checking());
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(0).toString(),
             texts::updateCheckFailed(texts::currentVersionUnknown()));
    QVERIFY(toasts.first().at(1).toBool());
}

void TestHomePage::oneCheckAtATimeAndNothingAfterLeaving() {
    int shown = 0;
    auto agent = makeAgent("");
    Notifier notifier;
    {
        ConfigPageState state;
        state.setAgentService(agent.get());
        state.setNotifier(&notifier);
        connect(&notifier, &Notifier::toast, this, [&] { ++shown; });
        connect(&state, &ConfigPageState::updateFound, this, [&] { ++shown; });
        state.checkUpdate();
        state.checkUpdate();
        QVERIFY(state.checking());
    }
    QTRY_COMPARE(m_updates->requests().size(), size_t(1));
    afterAnswersSent();
    QCOMPARE(shown, 0);
    ConfigPageState reopened;
    reopened.setAgentService(agent.get());
    QVERIFY(!reopened.checking());
    reopened.openWebsite();
    QCOMPARE(m_opener->opened, QList<QUrl>{QUrl(m_console->baseUrl())});
}

void TestHomePage::viewBadgesAndCopy_data() {
    QTest::addColumn<AppHarness::Pointer>("pointer");
    QTest::newRow("mouse") << AppHarness::Pointer::Mouse;
    QTest::newRow("touch") << AppHarness::Pointer::Touch;
}

void TestHomePage::viewBadgesAndCopy() {
    QFETCH(AppHarness::Pointer, pointer);
    // Stored before the app starts. Without a token the tap on the toggle button would open the
    // settings and start nothing.
    await(m_store->store().write("token", "tok"));
    AppHarness harness;
    harness.setPointer(pointer);
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    QVERIFY(harness.waitForItem("addressBadge1"));
    QCOMPARE(harness.find("serverBadge")->property("text").toString(), m_console->baseUrl());
    QCOMPARE(harness.find("statusText")->property("text").toString(), QStringLiteral("未连接"));
    harness.tap(harness.find("addressBadge1"));
    // The tap passes through the event loop, so clipboard and toast are waited for and not read at
    // once. Index 1 is the second address from init().
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.7.9"));
    QTRY_COMPARE(harness.find("toastText")->property("text").toString(),
                 QStringLiteral("已复制 192.168.7.9"));

    harness.tap(harness.find("toggleButton"));
    QTRY_COMPARE(harness.find("statusText")->property("text").toString(),
                 QStringLiteral("连接中..."));
    QCOMPARE(harness.find("toggleButton")->property("text").toString(), QStringLiteral("停止"));
    // The same button stops the agent while it is still connecting; the user need not wait for a
    // connection first.
    harness.tap(harness.find("toggleButton"));
    QTRY_COMPARE(harness.find("toggleButton")->property("text").toString(), QStringLiteral("启动"));
}

void TestHomePage::viewWithoutAddressesOrTokenOpensSettings() {
    testing_support::integrations().interfaces =
        std::make_unique<FixedInterfaces>([] { return QList<QHostAddress>{}; });
    await(m_store->store().write("token", "tok"));
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    QTRY_VERIFY(!harness.app()->agentService()->config().nodeId.isEmpty());
    QVERIFY(!harness.find("addressRow"));
    QVERIFY(harness.find("serverBadge"));

    // The token disappears behind the app's back: the control refuses and opens the settings.
    await(m_store->store().remove("token"));
    await(harness.app()->agentService()->reloadConfig());
    harness.tap(harness.find("toggleButton"));
    QVERIFY(harness.waitForPage("configPage"));
    QCOMPARE(harness.find("toastText")->property("text").toString(),
             QStringLiteral("请先配置服务器和令牌"));
    QVERIFY(FakeAgentCore::get().startArguments.empty());
    QCOMPARE(harness.find("versionRow")->property("subtitle").toString(), QStringLiteral("1.2.3"));
}

void TestHomePage::viewDownloadClosesTheDialogFirst() {
    serveVersion(FixtureServer::response(200, "text/plain", "9.9.9"));
    await(m_store->store().write("token", "tok"));
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    // Nothing was tapped: the dialog comes from the silent check that runs when the home page is
    // set up.
    QVERIFY(harness.waitForItem("downloadButton"));
    QCOMPARE(harness.find("updateText")->property("text").toString(),
             QStringLiteral("最新版本: 9.9.9\n当前版本: 1.2.3"));
    // Starts as true, so the check below also fails if the callback never runs. The callback
    // records whether the dialog still exists at the moment the address is opened, which cannot be
    // told afterwards.
    bool dialogShownAtOpen = true;
    m_opener->onOpen = [&](const QUrl&) { dialogShownAtOpen = harness.find("updateText"); };
    harness.tap(harness.find("downloadButton"));
    QTRY_COMPARE(m_opener->opened.size(), 1);
    QCOMPARE(m_opener->opened.front(), QUrl(m_updates->baseUrl() + "/update/app/narvex-ios.ipa"));
    QVERIFY2(!dialogShownAtOpen, "the dialog closes before the address is opened");
    QTRY_VERIFY(!harness.find("updateText"));
}

// The same bad answer is met twice: the home page passes over it in silence, while the check asked
// for in the settings names the kind of failure.
void TestHomePage::viewFailedCheckOffersNothing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("toast");
    QTest::newRow("404 with an error page")
        << FixtureServer::response(404, "text/html", "<h1>Not Found</h1>")
        << "检查更新失败: " + texts::failure(platform::FailureKind::UpdateStatus);
    QTest::newRow("a captive portal's page")
        << FixtureServer::response(200, "text/html", "<html><body>Hotel Wi-Fi</body></html>")
        << "检查更新失败: " + texts::failure(platform::FailureKind::NotAVersion);
}

void TestHomePage::viewFailedCheckOffersNothing() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, toast);
    serveVersion(answer);
    await(m_store->store().write("token", "tok"));
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    QTRY_COMPARE(m_updates->requests().size(), size_t(1));
    afterAnswersSent();
    QVERIFY2(!harness.find("updateText"), "the home screen offers no update");
    // With no toast shown so far, the one read after the tap on the check row must come from that
    // manual check.
    QVERIFY(!harness.find("toastText"));

    harness.tap(harness.find("settingsButton"));
    QVERIFY(harness.waitForPushed("configPage"));
    harness.tap(harness.find("checkRow"));
    QTRY_VERIFY(harness.find("toastText"));
    QCOMPARE(harness.find("toastText")->property("text").toString(), toast);
    QVERIFY(!harness.find("updateText"));
    // The row must leave its busy state after a failure too, or the user could not try again.
    QTRY_VERIFY(!harness.find("checkRow")->property("busy").toBool());
}

// The clipboard and the views need a GUI application, so the main function without a GUI would not
// do here.
QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
