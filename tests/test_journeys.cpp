// The whole app end to end: the real root and views offscreen, the real stand-in agent core
// through the real bridge, the real stores in a temporary home, and the real dev console in its
// own process. Each journey is driven only as a person would: find, type, tap, wait.
#include "app_harness.h"
#include "await.h"
#include "dev_console_process.h"
#include "narvex_app.h"
#include "platform/build_settings.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/secret_store.h"
#include "platform/uuid.h"
#include "recording_opener.h"
#include "services/keys.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using platform::Json;
using testing_support::await;

namespace {
constexpr int kAgentWaitMs = 15000;
}

class TestJourneys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartIsBrandedByTheConsole();
    void registerConnectCopyStopAndSignOut();
    void passwordSignInKeepsTheNodeId();
    void emailCodeSignIn();
    void wrongPasswordShowsTheConsoleMessage();
    void restartWithAStoredTokenGoesStraightHome();
    void losingTheConsoleAndGettingItBack();
    void settingsVersionCheckAndDownload();
    void readFilterCopyAndExportTheLog();

private:
    bool startConsole(QStringList arguments = {});
    void openStore();
    bool startApp();
    void stopApp();
    QString stored(const QString& key);
    QString textOf(const QString& objectName);
    void createAccount(const QString& email, const QString& password);
    bool signInWithPassword(const QString& email, const QString& password);
    QStringList consoleRequests();

    QTemporaryDir _home;
    QString _keychainService;
    std::unique_ptr<DevConsoleProcess> _console;
    std::unique_ptr<AppHarness> _app;
    RecordingOpener* _opener = nullptr;
};

void TestJourneys::init() {
    _keychainService = QStringLiteral("narvex-e2e-") + platform::newUuidV4();
    QDir(_home.path()).removeRecursively();
    QDir().mkpath(_home.path());
    openStore();
    auto opener = std::make_unique<RecordingOpener>();
    _opener = opener.get();
    platform::registerUrlOpener(std::move(opener));
}

void TestJourneys::cleanup() {
    if (_app && _app->app() && _app->app()->agentService()->isRunning())
        _app->app()->agentService()->stop();
    stopApp();
    _console.reset();
    platform::registerUrlOpener(nullptr);
    platform::registerKeyValueStore(nullptr);
}

bool TestJourneys::startConsole(QStringList arguments) {
    arguments << "--state" << _home.filePath("console-state.json");
    _console = std::make_unique<DevConsoleProcess>(arguments);
    if (!_console->start())
        return false;
    platform::registerServerUrls(
        platform::ServerUrls{_console->baseUrl(), _console->baseUrl() + "/update/"});
    return true;
}

// The app's own store, opened afresh as a new process would open it.
void TestJourneys::openStore() {
    platform::registerKeyValueStore(std::make_unique<platform::SecureKeyValueStore>(
        std::make_unique<platform::SettingsStore>(_home.filePath("data/store.ini")),
        std::make_unique<platform::KeychainBackend>(_keychainService),
        QSet<QString>{QLatin1String(stored::token), QLatin1String(stored::authCookies)}));
}

bool TestJourneys::startApp() {
    _app = std::make_unique<AppHarness>();
    return _app->load();
}

void TestJourneys::stopApp() {
    _app.reset();
    // The old views go by deferred deletion: let them go before the next app starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestJourneys::stored(const QString& key) {
    return await(platform::keyValueStore().read(key)).value_or(QStringLiteral("<absent>"));
}

QString TestJourneys::textOf(const QString& objectName) {
    QQuickItem* item = _app->find(objectName);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

void TestJourneys::createAccount(const QString& email, const QString& password) {
    Json body = Json::object();
    body["email"] = platform::toUtf8(email);
    body["password"] = platform::toUtf8(password);
    body["name"] = "Journey";
    const auto response = await(
        platform::httpPost(QUrl(_console->baseUrl() + "/api/auth/sign-up/email"),
                           {{"Content-Type", "application/json"}}, platform::writeJson(body)));
    QCOMPARE(response.status, 200);
}

bool TestJourneys::signInWithPassword(const QString& email, const QString& password) {
    if (!_app->waitForPage("loginPage"))
        return false;
    _app->type(_app->find("emailField"), email);
    _app->type(_app->find("passwordField"), password);
    _app->pressEnter(_app->find("passwordField"));
    return _app->waitForPage("homePage");
}

QStringList TestJourneys::consoleRequests() {
    const auto response = await(platform::httpGet(QUrl(_console->baseUrl() + "/api/dev/requests")));
    QStringList requests;
    for (const Json& line : platform::parseJson(response.text()))
        requests << QString::fromStdString(line.get<std::string>());
    return requests;
}

void TestJourneys::firstStartIsBrandedByTheConsole() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    QVERIFY(startApp());
    QCOMPARE(_app->currentPageName(), QStringLiteral("progressPage"));
    QVERIFY(_app->waitForPage("loginPage"));
    QTRY_COMPARE(textOf("siteTitle"), QStringLiteral("Narvex 开发控制台"));
    QVERIFY(textOf("noticeBox").contains("验证码"));
    QTRY_VERIFY(_app->find("logoSvg"));
    QVERIFY(!_app->find("logoDefault"));
}

void TestJourneys::registerConnectCopyStopAndSignOut() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    QVERIFY(startApp());
    QVERIFY(_app->waitForPage("loginPage"));
    QTRY_VERIFY(_app->find("modeToggle"));
    _app->tap(_app->find("modeToggle"));
    QVERIFY(_app->waitForItem("nameField"));
    _app->type(_app->find("nameField"), "Ada");
    _app->type(_app->find("emailField"), "ada@example.com");
    _app->type(_app->find("passwordField"), "correct horse");
    _app->tap(_app->find("submitButton"));
    QVERIFY(_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");

    // The agent's configuration reloads after the sign-in; a start before it is in is refused.
    QTRY_VERIFY(!_app->app()->agentService()->config().token.isEmpty());
    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("连接中..."));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    if (_app->find("addressBadge0")) {
        const QString address = textOf("addressBadge0");
        _app->tap(_app->find("addressBadge0"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
        QTRY_COMPARE(textOf("toastText"), "已复制 " + address);
    }

    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("未连接"));
    _app->tap(_app->find("logoutButton"));
    QVERIFY(_app->waitForPage("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
}

void TestJourneys::passwordSignInKeepsTheNodeId() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    createAccount("bob@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("bob@example.com", "long password"));
    QTRY_VERIFY(!_app->app()->agentService()->config().token.isEmpty());
    const QString nodeId = stored("node_id");
    const QString token = stored("token");
    QCOMPARE(_app->app()->agentService()->config().nodeId, nodeId);

    _app->tap(_app->find("logoutButton"));
    QVERIFY(signInWithPassword("bob@example.com", "long password"));
    QCOMPARE(stored("node_id"), nodeId);
    QCOMPARE(stored("token"), token);
    QTRY_COMPARE(_app->app()->agentService()->config().token, token);
    QCOMPARE(_app->app()->agentService()->config().nodeId, nodeId);
}

void TestJourneys::emailCodeSignIn() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    QVERIFY(startApp());
    QVERIFY(_app->waitForPage("loginPage"));
    _app->tap(_app->find("tab_otp"));
    QVERIFY(_app->waitForItem("sendButton"));
    _app->type(_app->find("emailField"), "carol@example.com");
    QVERIFY(!_app->find("otpSubmitButton")->isEnabled());
    _app->tap(_app->find("sendButton"));
    QTRY_COMPARE(textOf("sendButton"), QStringLiteral("60s"));
    QVERIFY(_app->find("otpSubmitButton")->isEnabled());

    const auto outbox = await(platform::httpGet(QUrl(_console->baseUrl() + "/api/dev/outbox")));
    const Json codes = platform::parseJson(outbox.text());
    QCOMPARE(codes.size(), size_t(1));
    QCOMPARE(codes[0]["email"].get<std::string>(), std::string("carol@example.com"));
    _app->type(_app->find("otpField"), QString::fromStdString(codes[0]["code"]));
    _app->tap(_app->find("otpSubmitButton"));
    QVERIFY(_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");
}

void TestJourneys::wrongPasswordShowsTheConsoleMessage() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    createAccount("dave@example.com", "the right one");
    QVERIFY(startApp());
    QVERIFY(_app->waitForPage("loginPage"));
    _app->type(_app->find("emailField"), "dave@example.com");
    _app->type(_app->find("passwordField"), "the wrong one");
    _app->tap(_app->find("submitButton"));
    QVERIFY(_app->waitForItem("errorBox"));
    QCOMPARE(textOf("errorBox"), QStringLiteral("邮箱或密码错误"));
    QCOMPARE(textOf("emailField"), QStringLiteral("dave@example.com"));
    QCOMPARE(textOf("passwordField"), QStringLiteral("the wrong one"));
    QCOMPARE(_app->currentPageName(), QStringLiteral("loginPage"));
    QVERIFY(_app->find("submitButton")->isEnabled());
}

void TestJourneys::restartWithAStoredTokenGoesStraightHome() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    createAccount("erin@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("erin@example.com", "long password"));
    stopApp();

    const qsizetype before = consoleRequests().size();
    openStore();
    QVERIFY(startApp());
    QVERIFY(_app->waitForPage("homePage"));
    QTest::qWait(300); // the point: nothing goes to the console in this time but the checks
    QStringList after = consoleRequests().mid(before);
    after.removeIf(
        [](const QString& r) { return r.contains("/update/") || r.contains("/api/dev/"); });
    QVERIFY2(after.isEmpty(), qPrintable(after.join(", ")));
}

void TestJourneys::losingTheConsoleAndGettingItBack() {
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    createAccount("frank@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("frank@example.com", "long password"));
    QTRY_VERIFY(!_app->app()->agentService()->config().token.isEmpty());
    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    const int port = _console->port();
    _console->stop();
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("连接中..."), kAgentWaitMs);
    QVERIFY(_console->start(port));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
}

void TestJourneys::settingsVersionCheckAndDownload() {
    QVERIFY2(startConsole({"--latest-version", "9.9.9"}), qPrintable(_console->error()));
    createAccount("gina@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("gina@example.com", "long password"));
    // The home screen's own check finds the new version first.
    QVERIFY(_app->waitForItem("laterButton"));
    _app->tap(_app->find("laterButton"));
    QTRY_VERIFY(!_app->find("laterButton"));

    _app->tap(_app->find("settingsButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    QCOMPARE(_app->find("versionRow")->property("subtitle").toString(),
             QStringLiteral(NARVEX_TEST_VERSION));
    _app->tap(_app->find("checkRow"));
    QVERIFY(_app->waitForItem("downloadButton"));
    QCOMPARE(textOf("updateText"),
             QStringLiteral("最新版本: 9.9.9\n当前版本: ") + QStringLiteral(NARVEX_TEST_VERSION));
    _app->tap(_app->find("downloadButton"));
    QTRY_COMPARE(_opener->opened.size(), 1);
    QCOMPARE(_opener->opened.front(), QUrl(_console->baseUrl() + "/update/app/narvex-ios.ipa"));
    QTRY_VERIFY(!_app->find("downloadButton"));
    QCOMPARE(_app->currentPageName(), QStringLiteral("configPage"));
}

void TestJourneys::readFilterCopyAndExportTheLog() {
    // The exported file goes to the documents folder of this journey's home.
    qputenv("HOME", _home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY2(startConsole(), qPrintable(_console->error()));
    createAccount("hana@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("hana@example.com", "long password"));
    const QString token = stored("token");
    QTRY_VERIFY(!_app->app()->agentService()->config().token.isEmpty());
    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    _app->tap(_app->find("settingsButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    QTRY_VERIFY(_app->find("logRow")->property("subtitle").toString() != "共 0 行");
    _app->tap(_app->find("logRow"));
    QVERIFY(_app->waitForPushed("logPage"));
    _app->type(_app->find("logFilter"), "CHECK-IN SUCCEEDED");
    QTRY_COMPARE(textOf("logLine0"), QStringLiteral("check-in succeeded: connected"));
    _app->tap(_app->find("copyLogButton"));
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith("check-in succeeded: connected"));
    QVERIFY(!QGuiApplication::clipboard()->text().contains("traffic"));
    _app->tap(_app->find("exportLogButton"));
    QTRY_VERIFY(textOf("toastText").startsWith("已导出到 " + _home.filePath("Documents/")));
    QFile exported(textOf("toastText").mid(QStringLiteral("已导出到 ").size()));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    QVERIFY(bytes.startsWith("check-in succeeded: connected\n"));
    QVERIFY(!bytes.contains(token.toUtf8()));

    // Stopped, signed out, and another account signs in on the same device: it sees none of the
    // first account's lines, only its own from then on.
    _app->tap(_app->find("backButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    _app->tap(_app->find("backButton"));
    QVERIFY(_app->waitForPage("homePage"));
    QTRY_VERIFY(!_app->find("configPage")); // the slide back has ended
    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("未连接"));
    _app->tap(_app->find("logoutButton"));
    createAccount("mio@example.com", "another password");
    QVERIFY(signInWithPassword("mio@example.com", "another password"));
    QVERIFY(!_app->app()->agentService()->logs().empty()); // the service still holds them
    _app->tap(_app->find("settingsButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    QCOMPARE(_app->find("logRow")->property("subtitle").toString(), QStringLiteral("共 0 行"));
    _app->tap(_app->find("logRow"));
    QVERIFY(_app->waitForPushed("logPage"));
    QVERIFY(_app->find("logEmpty"));
    QVERIFY(!_app->find("logLine0"));
    QVERIFY(!_app->find("copyLogButton")->isEnabled());

    _app->tap(_app->find("backButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    _app->tap(_app->find("backButton"));
    QVERIFY(_app->waitForPage("homePage"));
    QTRY_VERIFY(!_app->find("configPage"));
    _app->tap(_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
    _app->tap(_app->find("settingsButton"));
    QVERIFY(_app->waitForPushed("configPage"));
    _app->tap(_app->find("logRow"));
    QVERIFY(_app->waitForPushed("logPage"));
    _app->type(_app->find("logFilter"), "check-in succeeded");
    QTRY_VERIFY(_app->find("logLine0"));
    _app->tap(_app->find("copyLogButton"));
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith("check-in succeeded: connected"));
}

QTEST_MAIN(TestJourneys)
#include "test_journeys.moc"
