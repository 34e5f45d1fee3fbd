// The root view and the sign-in gate, with the real QML loaded offscreen.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "in_child.h"
#include "kit/icon_font.h"
#include "narvex_app.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "platform/network_interfaces.h"
#include "platform/secret_store.h"
#include "scripted_keychain.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QRawFont>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cmath>
#include <qpa/qwindowsysteminterface.h>
#include <qt6keychain/keychain.h>

using testing_support::await;

namespace {

// The QML files the engine asks for, by file name.
class QmlFileRecorder : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        if (type == QmlFile)
            files.insert(url.fileName());
        return url;
    }
    QSet<QString> files;
};

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartShowsProgressThenLogin();
    void storedTokenDecidesTheScreen_data();
    void storedTokenDecidesTheScreen();
    void signOutWhileRunningStopsTheAgentFirst();
    void signOutWhileStoppedLeavesTheCoreAlone();
    void aFailingStopKeepsTheUserSignedIn();
    void aRefusedStopKeepsTheUserSignedIn_data();
    void aRefusedStopKeepsTheUserSignedIn();
    void signOutStartsNothingAndForgetsTheToken();
    void theFirstStartAfterASignInCarriesTheNewToken();
    void theNextAccountSeesNoneOfTheLastLines_data();
    void theNextAccountSeesNoneOfTheLastLines();
    void becomingActiveAgainPollsAtOnce();
    void aTokenLeftInTheFileMovesOnceTheKeychainAnswers();
    void theKeychainDecidesSignedInAndSignedOut_data();
    void theKeychainDecidesSignedInAndSignedOut();
    void themeSwitchKeepsTheScreen();
    void aNewToastReplacesTheShownOneAndEachGoes();
    void dialogClosesOnATapOutside();
    void tooltipsShowOnHover_data();
    void tooltipsShowOnHover();
    void iconsComeFromTheBundledFont();
    void noFontArrivesOnceAWindowExists();
    void keyboardPressesAButton_data();
    void keyboardPressesAButton();
    void aTapFocusesAButtonWithoutTheRing();
    void settingsSlideInAndBackLeavesOneScreen();
    void aPoppedScreenAnswersNothing_data();
    void aPoppedScreenAnswersNothing();
    void startUpCompilesOnlyTheFirstScreen_data();
    void startUpCompilesOnlyTheFirstScreen();

private:
    QString stored(const QString& key) {
        return await(m_store->store().read(key)).value_or(QStringLiteral("<absent>"));
    }
    bool start() {
        m_harness = std::make_unique<AppHarness>();
        return m_harness->load();
    }
    // Starts the app with `token` stored and returns its agent service once the home screen
    // shows and the configuration holds the token; nullptr when that does not happen.
    AgentService* startSignedIn(const QString& token) {
        await(m_store->store().write("token", token));
        if (!start() || !m_harness->waitForPage("homePage"))
            return nullptr;
        AgentService* agent = m_harness->app()->agentService();
        if (!QTest::qWaitFor([&] { return agent->config().token == token; }))
            return nullptr;
        return agent;
    }

    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
    std::unique_ptr<FixtureServer> m_updates;
    std::unique_ptr<AppHarness> m_harness;
};

void TestShell::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = std::make_unique<FixtureServer>();
    m_updates = std::make_unique<FixtureServer>();
    m_updates->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.2.3"));
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_updates->baseUrl() + "/update/"};
    AppHarness::setDarkPalette(false);
}

void TestShell::cleanup() {
    m_harness.reset();
    m_console.reset();
    m_updates.reset();
    m_store.reset();
}

void TestShell::firstStartShowsProgressThenLogin() {
    QVERIFY(start());
    QCOMPARE(m_harness->currentPageName(), QStringLiteral("progressPage"));
    QVERIFY(m_harness->find("progressIndicator"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    QCOMPARE(m_harness->window()->title(), QStringLiteral("Narvex"));
}

void TestShell::storedTokenDecidesTheScreen_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("cookies");
    QTest::addColumn<QString>("page");
    QTest::newRow("a stored token goes straight home") << "tok"
                                                       << ""
                                                       << "homePage";
    QTest::newRow("a token of blanks counts") << "  "
                                              << ""
                                              << "homePage";
    QTest::newRow("an empty token is signed out") << ""
                                                  << ""
                                                  << "loginPage";
    QTest::newRow("cookies without a token: login, jar restored") << QString() << "sid=1; b=2"
                                                                  << "loginPage";
}

void TestShell::storedTokenDecidesTheScreen() {
    QFETCH(QString, token);
    QFETCH(QString, cookies);
    QFETCH(QString, page);
    if (!token.isNull())
        await(m_store->store().write("token", token));
    if (!cookies.isEmpty())
        await(m_store->store().write("auth_cookies", cookies));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage(page));
    QCOMPARE(m_harness->app()->apiService()->cookies().header(), cookies);
    if (page == "homePage")
        QVERIFY2(m_console->requests().empty(), "a stored token needs no console request");
}

void TestShell::signOutWhileRunningStopsTheAgentFirst() {
    await(m_store->store().write("token", "tok"));
    await(m_store->store().write("auth_cookies", "sid=1"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    AgentService* agent = m_harness->app()->agentService();
    QTRY_COMPARE(agent->config().token, QStringLiteral("tok"));
    const QString nodeId = agent->config().nodeId;
    await(agent->start());
    QVERIFY(agent->isRunning());

    QString tokenAtStop;
    FakeAgentCore::get().onStop = [&] { tokenAtStop = stored("token"); };
    m_harness->tap(m_harness->find("logoutButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    QCOMPARE(FakeAgentCore::get().stopCalls, 1);
    QCOMPARE(tokenAtStop, QStringLiteral("tok"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
    QCOMPARE(stored("node_id"), nodeId);
    QVERIFY(!agent->isRunning());
}

void TestShell::signOutWhileStoppedLeavesTheCoreAlone() {
    await(m_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    m_harness->tap(m_harness->find("logoutButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    QCOMPARE(FakeAgentCore::get().stopCalls, 0);
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::aFailingStopKeepsTheUserSignedIn() {
    await(m_store->store().write("token", "tok"));
    await(m_store->store().write("auth_cookies", "sid=1"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    AgentService* agent = m_harness->app()->agentService();
    await(agent->start());
    FakeAgentCore::get().stopAnswer = std::nullopt; // the core answers nothing
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Stop before sign-out failed: .*"));
    m_harness->tap(m_harness->find("logoutButton"));
    QTRY_COMPARE(FakeAgentCore::get().stopCalls, 1); // the sign-out ran into the failing stop
    // The tap is answered: the agent could not be stopped and the user is still signed in.
    QTRY_VERIFY(m_harness->find("toastText"));
    QCOMPARE(m_harness->find("toastText")->property("text").toString(), texts::agentNotStopped());
    QCOMPARE(m_harness->currentPageName(), QStringLiteral("homePage"));
    QVERIFY(m_harness->app()->isLoggedIn());
    QCOMPARE(stored("token"), QStringLiteral("tok"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("sid=1"));
}

void TestShell::aRefusedStopKeepsTheUserSignedIn_data() {
    QTest::addColumn<QString>("stopAnswer");
    QTest::addColumn<QString>("toast"); // empty: none
    QTest::newRow("an error text") << R"({"error":"agent busy"})"
                                   << "agent busy";
    QTest::newRow("an error that is not text: the agent could not be stopped")
        << R"({"error":{"code":5}})" << texts::agentNotStopped();
    QTest::newRow("neither status nor error: the agent could not be stopped")
        << "{}" << texts::agentNotStopped();
}

void TestShell::aRefusedStopKeepsTheUserSignedIn() {
    QFETCH(QString, stopAnswer);
    QFETCH(QString, toast);
    await(m_store->store().write("auth_cookies", "sid=1"));
    AgentService* agent = startSignedIn("tok");
    QVERIFY(agent);
    m_harness->tap(m_harness->find("toggleButton"));
    QTRY_VERIFY(agent->isRunning());

    FakeAgentCore::get().stopAnswer = stopAnswer.toStdString();
    m_harness->tap(m_harness->find("logoutButton"));
    QTRY_COMPARE(FakeAgentCore::get().stopCalls, 1);
    if (!toast.isEmpty())
        QTRY_VERIFY(m_harness->find("toastText"));
    QCoreApplication::processEvents();
    QCOMPARE(m_harness->currentPageName(), QStringLiteral("homePage"));
    QVERIFY(m_harness->app()->isLoggedIn());
    QCOMPARE(stored("token"), QStringLiteral("tok"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("sid=1"));
    QCOMPARE(agent->config().token, QStringLiteral("tok"));
    QVERIFY(agent->isRunning());
    QCOMPARE(m_harness->find("statusText")->property("text").toString(),
             QStringLiteral("连接中..."));
    if (toast.isEmpty()) {
        QVERIFY(!m_harness->find("toastText"));
    } else {
        QCOMPARE(m_harness->find("toastText")->property("text").toString(), toast);
        // The error style: the light theme's destructive colour.
        QCOMPARE(m_harness->find("toast")->property("color").value<QColor>(), QColor("#DC2626"));
    }

    // The agent answers the next stop: the same control signs out.
    FakeAgentCore::get().stopAnswer = R"({"status":"stopped"})";
    m_harness->tap(m_harness->find("logoutButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::signOutStartsNothingAndForgetsTheToken() {
    AgentService* agent = startSignedIn("tok");
    QVERIFY(agent);

    // The secret store takes its time removing the credentials; "启动" is tapped meanwhile.
    m_store->slowDown().delay = std::chrono::milliseconds(300);
    m_harness->tap(m_harness->find("logoutButton"));
    m_harness->tap(m_harness->find("toggleButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    QVERIFY(FakeAgentCore::get().startArguments.empty());
    QVERIFY(!agent->isRunning());
    QCOMPARE(agent->config().token, QString());
    QVERIFY2(!m_harness->find("toastText"), "the tap does nothing at all");
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestShell::theNextAccountSeesNoneOfTheLastLines_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("stop, then sign-out") << "stop first";
    QTest::newRow("sign-out while running") << "sign-out while running";
    QTest::newRow("the core logs after the stop") << "logs after the stop";
}

// The core keeps what it logged since the last log poll (its "agent stopped" among it): the
// next account's first poll must not bring those lines into its session.
void TestShell::theNextAccountSeesNoneOfTheLastLines() {
    QFETCH(QString, ending);
    FakeAgentCore& core = FakeAgentCore::get();
    AgentService* agent = startSignedIn("first-account-token");
    QVERIFY(agent);
    AgentLog* log = m_harness->app()->agentLog();
    await(agent->start());
    core.queuedLogs = {"first account: connected"};
    QTRY_COMPARE(log->count(), 1);
    core.onStop = [&core] { core.queuedLogs.push_back("first account: agent stopped"); };
    if (ending == "stop first")
        QVERIFY(agent->stop().accepted());
    m_harness->tap(m_harness->find("logoutButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));
    if (ending == "logs after the stop")
        core.queuedLogs.push_back("first account: a late line");

    await(m_store->store().write("token", "second-account-token"));
    m_harness->app()->completeSignIn();
    QVERIFY(m_harness->waitForPage("homePage"));
    QCOMPARE(log->count(), 0);
    QTRY_COMPARE(agent->config().token, QStringLiteral("second-account-token"));
    await(agent->start());
    core.queuedLogs.push_back("second account: connected");
    QTRY_VERIFY(log->count() > 0);
    QCOMPARE(log->count(), 1);
    QCOMPARE(log->line(0), QStringLiteral("second account: connected"));
    // The first account's last lines went into its own session, not lost from the service.
    const auto& kept = agent->logs();
    const auto holds = [&kept](const char* line) {
        return std::find(kept.begin(), kept.end(), QString::fromLatin1(line)) != kept.end();
    };
    QVERIFY(holds("first account: agent stopped"));
    QCOMPARE(holds("first account: a late line"), ending == "logs after the stop");
}

// After the system suspended the app, its screens must not show a state from before: the polls
// run as it becomes active, not a period later.
void TestShell::becomingActiveAgainPollsAtOnce() {
    AgentService* agent = startSignedIn("tok");
    QVERIFY(agent);
    FakeAgentCore& core = FakeAgentCore::get();
    await(agent->start());
    QVERIFY(agent->isPolling());
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationSuspended);
    QCoreApplication::processEvents();
    core.statusAnswer = R"({"running":true,"connected":true})";
    core.queuedLogs = {"while suspended"};
    const int statusCalls = core.statusCalls;
    const size_t logCalls = core.logOffsets.size();
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    // With the state change itself, not a timer period later.
    QVERIFY(core.statusCalls > statusCalls);
    QVERIFY(core.logOffsets.size() > logCalls);
    QVERIFY(agent->isConnected());
    QCOMPARE(agent->logs().back(), QStringLiteral("while suspended"));
}

// A run that counted a keychain error as "no secret store" left the token in the settings file.
// While the keychain fails, the start-up ends on the login screen and the file keeps it; once the
// keychain answers, the user is signed in and the token lives in the keychain alone.
void TestShell::aTokenLeftInTheFileMovesOnceTheKeychainAnswers() {
    using platform::KeychainBackend;
    const QString file = m_store->path() + "/secure.ini";
    {
        platform::SettingsStore earlier(file);
        await(earlier.write("token", "left-in-the-file"));
        await(earlier.write("auth_cookies", "sid=left"));
    }
    ScriptedKeychain keychain;
    auto failing = std::make_shared<bool>(true);
    // iOS's errSecInteractionNotAllowed, while the phone is locked.
    keychain.error = [failing](KeychainBackend::Operation) {
        return *failing ? int(QKeychain::OtherError) : int(QKeychain::NoError);
    };
    const auto install = [&] {
        testing_support::integrations().store = std::make_unique<platform::SecureKeyValueStore>(
            std::make_unique<platform::SettingsStore>(file),
            std::make_unique<KeychainBackend>("narvex-test", keychain.system()),
            QSet<QString>{"token", "auth_cookies"});
    };
    const auto fileText = [&] {
        QFile settings(file);
        settings.open(QIODevice::ReadOnly);
        return settings.readAll();
    };

    install();
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QVERIFY(fileText().contains("left-in-the-file"));
    QVERIFY(keychain.values->isEmpty());
    m_harness.reset();

    *failing = false;
    install();
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    QCOMPARE(keychain.values->value("token"), QStringLiteral("left-in-the-file"));
    QCOMPARE(keychain.values->value("auth_cookies"), QStringLiteral("sid=left"));
    QTRY_COMPARE(m_harness->app()->agentService()->config().token,
                 QStringLiteral("left-in-the-file"));
    QVERIFY(!fileText().contains("left"));
}

void TestShell::theKeychainDecidesSignedInAndSignedOut_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("error"); // QKeychain::Error of the job that fails
    QTest::newRow("locked: the removal answers done and the entry stays")
        << "removal kept" << int(QKeychain::NoError);
    QTest::newRow("locked: the removal answers not found and the entry stays")
        << "removal kept" << int(QKeychain::EntryNotFound);
    QTest::newRow("the removal refused") << "removal refused" << int(QKeychain::AccessDenied);
    QTest::newRow("the token read refused once at start-up")
        << "read fails once" << int(QKeychain::AccessDenied);
    QTest::newRow("the token read times out once at start-up")
        << "read fails once" << int(QKeychain::OtherError);
}

// Signed in means the token is there, signed out means it is gone: a sign-out the keychain did
// not carry out is refused and said to be, and the agent keeps the token; a read that failed is
// read again before a start, which then carries the stored token.
void TestShell::theKeychainDecidesSignedInAndSignedOut() {
    using platform::KeychainBackend;
    QFETCH(QString, mode);
    QFETCH(int, error);
    const QString token = QStringLiteral("token-in-the-keychain");
    ScriptedKeychain keychain;
    keychain.values->insert("token", token);
    keychain.values->insert("auth_cookies", "sid=1");
    keychain.removalsTakeNoEffect = mode == "removal kept";
    auto tokenReads = std::make_shared<int>(0);
    keychain.errorFor = [mode, error, tokenReads](KeychainBackend::Operation operation,
                                                  const QString& key) {
        if (mode == "read fails once" && operation == KeychainBackend::Operation::Read &&
            key == "token" && (*tokenReads)++ == 0)
            return error;
        if (mode != "read fails once" && operation == KeychainBackend::Operation::Remove)
            return error;
        return int(QKeychain::NoError);
    };
    testing_support::integrations().store = std::make_unique<platform::SecureKeyValueStore>(
        std::make_unique<platform::SettingsStore>(m_store->path() + "/secure.ini"),
        std::make_unique<KeychainBackend>("narvex-test", keychain.system()),
        QSet<QString>{"token", "auth_cookies"});

    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    AgentService* agent = m_harness->app()->agentService();
    if (mode == "read fails once") {
        QTRY_VERIFY(*tokenReads >= 2); // the start-up check read it again
    } else {
        QTRY_COMPARE(agent->config().token, token);
        m_harness->tap(m_harness->find("logoutButton"));
        QTRY_VERIFY(m_harness->find("toastText"));
        QCOMPARE(m_harness->find("toastText")->property("text").toString(), texts::signOutFailed());
        QCOMPARE(m_harness->currentPageName(), QStringLiteral("homePage"));
        QVERIFY(m_harness->app()->isLoggedIn());
        QCOMPARE(keychain.values->value("token"), token);
        QCOMPARE(agent->config().token, token); // the agent's configuration kept it
        QVERIFY(!agent->startsHeld());
    }

    // 启动 starts the agent with the stored token, and asks for no settings.
    m_harness->tap(m_harness->find("toggleButton"));
    QTRY_COMPARE(FakeAgentCore::get().startArguments.size(), size_t(1));
    QVERIFY(QString::fromStdString(FakeAgentCore::get().startArguments.front()).contains(token));
    QCOMPARE(m_harness->currentPageName(), QStringLiteral("homePage"));
    if (m_harness->find("toastText"))
        QVERIFY(m_harness->find("toastText")->property("text").toString() !=
                texts::configureServerAndToken());
}

void TestShell::theFirstStartAfterASignInCarriesTheNewToken() {
    QVERIFY(startSignedIn("first-account-token"));
    m_harness->tap(m_harness->find("logoutButton"));
    QVERIFY(m_harness->waitForPage("loginPage"));

    // The next account's enrolment has stored its token; reading it back is slow, and "启动" is
    // tapped the moment the home screen appears.
    await(m_store->store().write("token", "second-account-token"));
    m_store->slowDown().delay = std::chrono::milliseconds(300);
    m_harness->app()->completeSignIn();
    QVERIFY(m_harness->waitForPage("homePage"));
    m_harness->tap(m_harness->find("toggleButton"));
    QTRY_COMPARE(FakeAgentCore::get().startArguments.size(), size_t(1));
    const auto config =
        platform::parseJson(QString::fromStdString(FakeAgentCore::get().startArguments.front()));
    QCOMPARE(config["token"].get<std::string>(), std::string("second-account-token"));
    QVERIFY(!m_harness->find("configPage"));
    QTRY_COMPARE(m_harness->find("statusText")->property("text").toString(),
                 QStringLiteral("连接中..."));
}

void TestShell::themeSwitchKeepsTheScreen() {
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QQuickItem* page = m_harness->currentPage();
    const QColor light = m_harness->window()->color();
    AppHarness::setDarkPalette(true);
    QTRY_VERIFY(m_harness->window()->color() != light);
    QCOMPARE(m_harness->currentPage(), page);
    AppHarness::setDarkPalette(false);
    QTRY_COMPARE(m_harness->window()->color(), light);
    QCOMPARE(m_harness->currentPage(), page);
}

void TestShell::aNewToastReplacesTheShownOneAndEachGoes() {
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QQmlComponent component(m_harness->engine());
    component.setData("import QtQml\nimport Narvex.Kit\n"
                      "QtObject { function show(t, e) { Toasts.show(t, e) } }",
                      QUrl());
    std::unique_ptr<QObject> toasts(component.create());
    QVERIFY2(toasts, qPrintable(component.errorString()));
    QMetaObject::invokeMethod(toasts.get(), "show", Q_ARG(QVariant, "first"),
                              Q_ARG(QVariant, false));
    QTest::qWait(2000); // the point: the first toast has been up for a while
    QMetaObject::invokeMethod(toasts.get(), "show", Q_ARG(QVariant, "second"),
                              Q_ARG(QVariant, true));
    QQuickItem* text = m_harness->find("toastText");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("second"));
    // The replacement has a five seconds of its own: still there when the first would have gone.
    QTest::qWait(3500); // the point: past the first toast's five seconds
    QVERIFY(m_harness->find("toast"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_harness->find("toast"), 3000);
}

void TestShell::dialogClosesOnATapOutside() {
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QQmlComponent component(m_harness->engine());
    component.setData(
        "import QtQuick\nimport Narvex.Kit\nModalDialog { title: \"t\"; Label { text: \"body\" } }",
        QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    dialog->setParent(m_harness->window()->contentItem());
    dialog->setProperty("parent", QVariant::fromValue(m_harness->window()->contentItem()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    m_harness->tapAt(QPointF(5, 5));
    QTRY_VERIFY(!dialog->property("visible").toBool());

    QMetaObject::invokeMethod(dialog.get(), "open");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_harness->waitForItem("dialogClose"));
    m_harness->tap(m_harness->find("dialogClose"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestShell::tooltipsShowOnHover_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("tip");
    QTest::newRow("an icon button says its name") << "settingsButton"
                                                  << "设置";
    QTest::newRow("an address badge says what a tap does") << "addressBadge0"
                                                           << "点击复制";
}

void TestShell::tooltipsShowOnHover() {
    QFETCH(QString, control);
    QFETCH(QString, tip);
    // The offscreen platform reports a touch-like screen without hover; a desktop has it.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>(
        [] { return QList<QHostAddress>{QHostAddress("192.0.2.10")}; });
    auto restore = qScopeGuard([] {
        QGuiApplication::styleHints()->setUseHoverEffects(false);
        testing_support::integrations().interfaces = nullptr;
    });
    await(m_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    QVERIFY(m_harness->waitForItem(control));
    QQuickItem* button = m_harness->find(control);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseMove(m_harness->window(), centre.toPoint());
    QVERIFY(m_harness->waitForItem("toolTipText", 3000));
    QQuickItem* text = m_harness->find("toolTipText");
    QCOMPARE(text->property("text").toString(), tip);
    // Inside the window, and not covering the control it names.
    const QRectF shown = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QRectF under = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    QVERIFY2(!shown.isEmpty(), "the tooltip has no size");
    QVERIFY(
        QRectF(0, 0, m_harness->window()->width(), m_harness->window()->height()).contains(shown));
    QVERIFY(!shown.intersects(under));

    QTest::mouseMove(m_harness->window(), QPoint(5, m_harness->window()->height() - 5));
    QTRY_VERIFY(!m_harness->find("toolTipText"));
}

void TestShell::iconsComeFromTheBundledFont() {
    // The build machine has the full icon font installed: the icons are drawn from the bundled
    // subset, and the logo's glyph is one of its own.
    const QRawFont& raw = kit::iconFont();
    QVERIFY(raw.isValid());
    const QByteArray maxp = raw.fontTable("maxp");
    QVERIFY(maxp.size() >= 6);
    const int glyphs = (quint8(maxp[4]) << 8) | quint8(maxp[5]);
    QVERIFY2(glyphs < 100, qPrintable(QString("%1 glyphs: not the bundled subset").arg(glyphs)));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QVERIFY(m_harness->waitForItem("logoDefault"));
    QQuickItem* logo = m_harness->find("logoDefault");
    const QString glyph = logo->property("icon").toString();
    QVERIFY(!glyph.isEmpty() && raw.supportsCharacter(glyph.at(0)));
    // And drawn where the outline is: what differs from the page in the logo's square covers the
    // glyph's outline scaled to the square, to within a pixel of antialiasing.
    QVERIFY(QTest::qWaitForWindowExposed(m_harness->window()));
    const QImage frame = m_harness->window()->grabWindow();
    const qreal dpr = frame.devicePixelRatio();
    const QRectF box = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height()));
    const QRect pixels(qRound(box.left() * dpr), qRound(box.top() * dpr), qRound(box.width() * dpr),
                       qRound(box.height() * dpr));
    const QColor page = frame.pixelColor(pixels.topLeft());
    QRect inked;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
                    std::abs(c.blue() - page.blue()) >
                24)
                inked |= QRect(x, y, 1, 1);
        }
    }
    const qreal size = logo->property("size").toReal();
    const QRectF outline = kit::iconOutline(glyph).boundingRect();
    const QRectF expected((box.left() + (box.width() - size) / 2 + outline.left() * size) * dpr,
                          (box.top() + (box.height() - size) / 2 + outline.top() * size) * dpr,
                          outline.width() * size * dpr, outline.height() * size * dpr);
    QVERIFY2(!inked.isEmpty(), "nothing drawn");
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= 1.5; };
    QVERIFY2(near(inked.left(), expected.left()) && near(inked.right() + 1, expected.right()) &&
                 near(inked.top(), expected.top()) && near(inked.bottom() + 1, expected.bottom()),
             qPrintable(QStringLiteral("drawn over %1,%2-%3,%4, the outline at %5,%6-%7,%8")
                            .arg(inked.left())
                            .arg(inked.top())
                            .arg(inked.right() + 1)
                            .arg(inked.bottom() + 1)
                            .arg(expected.left())
                            .arg(expected.top())
                            .arg(expected.right())
                            .arg(expected.bottom())));
}

void TestShell::noFontArrivesOnceAWindowExists() {
    // A font added while a window exists makes that window lay out every one of its texts
    // again; the icon font once arrived that way on every start. Only a process's first start
    // adds it, so the start runs in a child.
    if (testing_support::inChild()) {
        int lateChanges = 0;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [&] {
            if (!QGuiApplication::topLevelWindows().isEmpty())
                ++lateChanges;
        });
        QVERIFY(start());
        QVERIFY(m_harness->waitForPage("loginPage"));
        QVERIFY(QTest::qWaitForWindowExposed(m_harness->window()));
        QCOMPARE(lateChanges, 0);
        return;
    }
    QByteArray output;
    QVERIFY2(testing_support::passesInChild("noFontArrivesOnceAWindowExists",
                                            QProcessEnvironment::systemEnvironment(), &output),
             output.constData());
}

void TestShell::keyboardPressesAButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestShell::keyboardPressesAButton() {
    QFETCH(int, key);
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QVERIFY(m_harness->waitForItem("modeToggle"));
    QQuickItem* toggle = m_harness->find("modeToggle");
    m_harness->tap(m_harness->find("emailField"));
    // Tab from the e-mail field: the password field, the submit button, then the mode toggle.
    for (int step = 0; step < 6 && !toggle->hasActiveFocus(); ++step)
        QTest::keyClick(m_harness->window(), Qt::Key_Tab);
    QVERIFY2(toggle->hasActiveFocus(), "Tab never reached the button");
    QVERIFY(toggle->property("visualFocus").toBool());
    QVERIFY(!m_harness->find("nameField"));
    QTest::keyClick(m_harness->window(), Qt::Key(key));
    QVERIFY(m_harness->waitForItem("nameField"));
}

void TestShell::aTapFocusesAButtonWithoutTheRing() {
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("loginPage"));
    QVERIFY(m_harness->waitForItem("modeToggle"));
    m_harness->type(m_harness->find("emailField"), "a");
    QQuickItem* toggle = m_harness->find("modeToggle");
    m_harness->tap(toggle);
    QVERIFY(m_harness->waitForItem("nameField"));
    // The field being edited lets go (a phone's keyboard closes), and no keyboard ring shows.
    QVERIFY(toggle->hasActiveFocus());
    QVERIFY(!toggle->property("visualFocus").toBool());
}

void TestShell::settingsSlideInAndBackLeavesOneScreen() {
    await(m_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    QPointer<QQuickItem> home = m_harness->currentPage();
    // The base screen stands on nothing: no way back from it.
    QVERIFY(!m_harness->find("backButton"));

    m_harness->tap(m_harness->find("settingsButton"));
    QVERIFY(m_harness->waitForPage("configPage"));
    QPointer<QQuickItem> config = m_harness->currentPage();
    // Once the slide is over, only the top screen is there for screen readers and the keyboard.
    QTRY_VERIFY(!home->isVisible());
    QCOMPARE(config->x(), 0.0);
    QVERIFY(m_harness->waitForItem("backButton"));

    m_harness->tap(m_harness->find("backButton"));
    QVERIFY(m_harness->waitForPage("homePage"));
    QCOMPARE(m_harness->currentPage(), home.data());
    QTRY_VERIFY(!config);
    QVERIFY(home->isVisible());
    QCOMPARE(home->x(), 0.0);
}

void TestShell::aPoppedScreenAnswersNothing_data() {
    QTest::addColumn<QByteArray>("published");
    QTest::newRow("up to date") << QByteArray("1.2.3");
    QTest::newRow("an update offered") << QByteArray("9.9.9");
}

// "检查更新", then back before the answer: the answer arrives while the settings screen still
// slides away, and shows nothing over the home screen.
void TestShell::aPoppedScreenAnswersNothing() {
    QFETCH(QByteArray, published);
    // The home screen's own check is answered at once (up to date, silent); the settings
    // screen's waits until the test answers it.
    QTcpServer updates;
    QVERIFY(updates.listen(QHostAddress::LocalHost, 0));
    QList<QPointer<QTcpSocket>> sockets;
    connect(&updates, &QTcpServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket* socket = updates.nextPendingConnection()) {
            sockets.append(socket);
            if (sockets.size() == 1) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(FixtureServer::response(200, "text/plain", "1.2.3"));
                    socket->disconnectFromHost();
                });
            }
        }
    });
    testing_support::integrations().servers = platform::ServerUrls{
        m_console->baseUrl(),
        QStringLiteral("http://127.0.0.1:%1/update/").arg(updates.serverPort())};
    await(m_store->store().write("token", "tok"));
    QVERIFY(start());
    QVERIFY(m_harness->waitForPage("homePage"));
    m_harness->tap(m_harness->find("settingsButton"));
    QVERIFY(m_harness->waitForPage("configPage"));
    QPointer<QQuickItem> config = m_harness->currentPage();
    QTRY_COMPARE(config->x(), 0.0);
    m_harness->tap(m_harness->find("checkRow"));
    QTRY_COMPARE(sockets.size(), 2);
    QPointer<QTcpSocket> held = sockets.back();
    QTRY_VERIFY(held && held->bytesAvailable() > 0);

    QTest::keyClick(m_harness->window(), Qt::Key_Escape);
    QVERIFY(m_harness->waitForPage("homePage"));
    QVERIFY2(config, "the settings screen is still sliding away");
    held->readAll();
    held->write(FixtureServer::response(200, "text/plain", published));
    // The app takes the answer and closes the connection, all while the screen slides.
    QTRY_VERIFY(!held || held->state() != QAbstractSocket::ConnectedState);
    QTRY_VERIFY(!config);
    QCoreApplication::processEvents();
    QVERIFY(!m_harness->find("toastText"));
    QVERIFY(!m_harness->find("updateDialog"));
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"

void TestShell::startUpCompilesOnlyTheFirstScreen_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("file");
    QTest::newRow("signed out") << ""
                                << "loginPage"
                                << "LoginPage.qml";
    QTest::newRow("signed in") << "tok"
                               << "homePage"
                               << "HomePage.qml";
}

// A screen the user has not opened costs start-up nothing: it is compiled when first shown.
void TestShell::startUpCompilesOnlyTheFirstScreen() {
    QFETCH(QString, token);
    QFETCH(QString, page);
    QFETCH(QString, file);
    await(m_store->store().write("token", token));
    QmlFileRecorder recorder;
    m_harness = std::make_unique<AppHarness>();
    m_harness->engine()->addUrlInterceptor(&recorder);
    auto unhook = qScopeGuard([&] { m_harness->engine()->removeUrlInterceptor(&recorder); });
    QVERIFY(m_harness->load());
    QVERIFY(m_harness->waitForPage(page));
    QVERIFY2(recorder.files.contains(file), qPrintable(recorder.files.values().join(' ')));
    const QStringList screens = {"LoginPage.qml", "HomePage.qml", "ConfigPage.qml", "LogPage.qml"};
    for (const QString& other : screens) {
        if (other != file)
            QVERIFY2(!recorder.files.contains(other), qPrintable(other + " compiled at start-up"));
    }
    if (page != "homePage")
        return;
    // Opening the settings compiles them then.
    m_harness->tap(m_harness->find("settingsButton"));
    QVERIFY(m_harness->waitForPushed("configPage"));
    QVERIFY(recorder.files.contains("ConfigPage.qml"));
}
