// The whole app end to end: the real root and views offscreen, the real stand-in agent core
// through the real bridge, the real stores in a temporary home, and the real dev console in its
// own process. Each journey is driven only as a person would: find, type, tap, wait.
#include "app_harness.h"
#include "await.h"
#include "dev_console_process.h"
#include "journey_support.h"
#include "narvex_app.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "platform/secret_store.h"
#include "platform/uuid.h"
#include "recording_opener.h"
#include "services/keys.h"
#include "test_integrations.h"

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

    QTemporaryDir m_home;
    QString m_keychainService;
    std::unique_ptr<DevConsoleProcess> m_console;
    std::unique_ptr<AppHarness> m_app;
    RecordingOpener* m_opener = nullptr;
};

void TestJourneys::init() {
    m_keychainService = QStringLiteral("narvex-e2e-") + platform::newUuidV4();
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    openStore();
    auto opener = std::make_unique<RecordingOpener>();
    m_opener = opener.get();
    testing_support::integrations().urlOpener = std::move(opener);
}

void TestJourneys::cleanup() {
    if (m_app && m_app->app() && m_app->app()->agentService()->isRunning())
        m_app->app()->agentService()->stop();
    stopApp();
    m_console.reset();
    testing_support::integrations().urlOpener = nullptr;
    testing_support::integrations().store = nullptr;
}

bool TestJourneys::startConsole(QStringList arguments) {
    arguments << "--state" << m_home.filePath("console-state.json");
    m_console = std::make_unique<DevConsoleProcess>(arguments);
    if (!m_console->start())
        return false;
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_console->baseUrl() + "/update/"};
    return true;
}

// The app's own store, opened afresh as a new process would open it.
void TestJourneys::openStore() {
    testing_support::openAppStore(m_home, m_keychainService);
}

bool TestJourneys::startApp() {
    m_app = std::make_unique<AppHarness>();
    return m_app->load();
}

void TestJourneys::stopApp() {
    m_app.reset();
    // The old views go by deferred deletion: let them go before the next app starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestJourneys::stored(const QString& key) {
    return testing_support::storedValue(key);
}

QString TestJourneys::textOf(const QString& objectName) {
    return testing_support::textOf(*m_app, objectName);
}

void TestJourneys::createAccount(const QString& email, const QString& password) {
    Json body = Json::object();
    body["email"] = platform::toUtf8(email);
    body["password"] = platform::toUtf8(password);
    body["name"] = "Journey";
    const auto response = await(
        platform::httpPost(QUrl(m_console->baseUrl() + "/api/auth/sign-up/email"),
                           {{"Content-Type", "application/json"}}, platform::writeJson(body)));
    QCOMPARE(response.status, 200);
}

bool TestJourneys::signInWithPassword(const QString& email, const QString& password) {
    if (!m_app->waitForPage("loginPage"))
        return false;
    m_app->type(m_app->find("emailField"), email);
    m_app->type(m_app->find("passwordField"), password);
    m_app->pressEnter(m_app->find("passwordField"));
    return m_app->waitForPage("homePage");
}

QStringList TestJourneys::consoleRequests() {
    const auto response =
        await(platform::httpGet(QUrl(m_console->baseUrl() + "/api/dev/requests")));
    QStringList requests;
    for (const Json& line : platform::parseJson(response.text()))
        requests << QString::fromStdString(line.get<std::string>());
    return requests;
}

void TestJourneys::firstStartIsBrandedByTheConsole() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    QVERIFY(startApp());
    QCOMPARE(m_app->currentPageName(), QStringLiteral("progressPage"));
    QVERIFY(m_app->waitForPage("loginPage"));
    QTRY_COMPARE(textOf("siteTitle"), QStringLiteral("Narvex 开发控制台"));
    QVERIFY(textOf("noticeBox").contains("验证码"));
    QTRY_VERIFY(m_app->find("logoSvg"));
    QVERIFY(!m_app->find("logoDefault"));
}

void TestJourneys::registerConnectCopyStopAndSignOut() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    QVERIFY(startApp());
    QVERIFY(m_app->waitForPage("loginPage"));
    QTRY_VERIFY(m_app->find("modeToggle"));
    m_app->tap(m_app->find("modeToggle"));
    QVERIFY(m_app->waitForItem("nameField"));
    m_app->type(m_app->find("nameField"), "Ada");
    m_app->type(m_app->find("emailField"), "ada@example.com");
    m_app->type(m_app->find("passwordField"), "correct horse");
    m_app->tap(m_app->find("submitButton"));
    QVERIFY(m_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");

    // The agent's configuration reloads after the sign-in; a start before it is in is refused.
    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("连接中..."));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    if (m_app->find("addressBadge0")) {
        const QString address = textOf("addressBadge0");
        m_app->tap(m_app->find("addressBadge0"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
        QTRY_COMPARE(textOf("toastText"), "已复制 " + address);
    }

    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("未连接"));
    m_app->tap(m_app->find("logoutButton"));
    QVERIFY(m_app->waitForPage("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
}

void TestJourneys::passwordSignInKeepsTheNodeId() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("bob@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("bob@example.com", "long password"));
    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    const QString nodeId = stored("node_id");
    const QString token = stored("token");
    QCOMPARE(m_app->app()->agentService()->config().nodeId, nodeId);

    m_app->tap(m_app->find("logoutButton"));
    QVERIFY(signInWithPassword("bob@example.com", "long password"));
    QCOMPARE(stored("node_id"), nodeId);
    QCOMPARE(stored("token"), token);
    QTRY_COMPARE(m_app->app()->agentService()->config().token, token);
    QCOMPARE(m_app->app()->agentService()->config().nodeId, nodeId);
}

void TestJourneys::emailCodeSignIn() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    QVERIFY(startApp());
    QVERIFY(m_app->waitForPage("loginPage"));
    m_app->tap(m_app->find("tab_otp"));
    QVERIFY(m_app->waitForItem("sendButton"));
    m_app->type(m_app->find("emailField"), "carol@example.com");
    QVERIFY(!m_app->find("otpSubmitButton")->isEnabled());
    m_app->tap(m_app->find("sendButton"));
    QTRY_COMPARE(textOf("sendButton"), QStringLiteral("60s"));
    QVERIFY(m_app->find("otpSubmitButton")->isEnabled());

    const auto outbox = await(platform::httpGet(QUrl(m_console->baseUrl() + "/api/dev/outbox")));
    const Json codes = platform::parseJson(outbox.text());
    QCOMPARE(codes.size(), size_t(1));
    QCOMPARE(codes[0]["email"].get<std::string>(), std::string("carol@example.com"));
    m_app->type(m_app->find("otpField"), QString::fromStdString(codes[0]["code"]));
    m_app->tap(m_app->find("otpSubmitButton"));
    QVERIFY(m_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");
}

void TestJourneys::wrongPasswordShowsTheConsoleMessage() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("dave@example.com", "the right one");
    QVERIFY(startApp());
    QVERIFY(m_app->waitForPage("loginPage"));
    m_app->type(m_app->find("emailField"), "dave@example.com");
    m_app->type(m_app->find("passwordField"), "the wrong one");
    m_app->tap(m_app->find("submitButton"));
    QVERIFY(m_app->waitForItem("errorBox"));
    QCOMPARE(textOf("errorBox"), QStringLiteral("邮箱或密码错误"));
    QCOMPARE(textOf("emailField"), QStringLiteral("dave@example.com"));
    QCOMPARE(textOf("passwordField"), QStringLiteral("the wrong one"));
    QCOMPARE(m_app->currentPageName(), QStringLiteral("loginPage"));
    QVERIFY(m_app->find("submitButton")->isEnabled());
}

void TestJourneys::restartWithAStoredTokenGoesStraightHome() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("erin@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("erin@example.com", "long password"));
    stopApp();

    const qsizetype before = consoleRequests().size();
    openStore();
    QVERIFY(startApp());
    QVERIFY(m_app->waitForPage("homePage"));
    QTest::qWait(300); // the point: nothing goes to the console in this time but the checks
    QStringList after = consoleRequests().mid(before);
    after.removeIf(
        [](const QString& r) { return r.contains("/update/") || r.contains("/api/dev/"); });
    QVERIFY2(after.isEmpty(), qPrintable(after.join(", ")));
}

void TestJourneys::losingTheConsoleAndGettingItBack() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("frank@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("frank@example.com", "long password"));
    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    const int port = m_console->port();
    m_console->stop();
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("连接中..."), kAgentWaitMs);
    QVERIFY(m_console->start(port));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
}

void TestJourneys::settingsVersionCheckAndDownload() {
    QVERIFY2(startConsole({"--latest-version", "9.9.9"}), qPrintable(m_console->error()));
    createAccount("gina@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("gina@example.com", "long password"));
    // The home screen's own check finds the new version first.
    QVERIFY(m_app->waitForItem("laterButton"));
    m_app->tap(m_app->find("laterButton"));
    QTRY_VERIFY(!m_app->find("laterButton"));

    m_app->tap(m_app->find("settingsButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    QCOMPARE(m_app->find("versionRow")->property("subtitle").toString(),
             QStringLiteral(NARVEX_TEST_VERSION));
    m_app->tap(m_app->find("checkRow"));
    QVERIFY(m_app->waitForItem("downloadButton"));
    QCOMPARE(textOf("updateText"),
             QStringLiteral("最新版本: 9.9.9\n当前版本: ") + QStringLiteral(NARVEX_TEST_VERSION));
    m_app->tap(m_app->find("downloadButton"));
    QTRY_COMPARE(m_opener->opened.size(), 1);
    QCOMPARE(m_opener->opened.front(), QUrl(m_console->baseUrl() + "/update/app/narvex-ios.ipa"));
    QTRY_VERIFY(!m_app->find("downloadButton"));
    QCOMPARE(m_app->currentPageName(), QStringLiteral("configPage"));
}

void TestJourneys::readFilterCopyAndExportTheLog() {
    // The exported file goes to the documents folder of this journey's home.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("hana@example.com", "long password");
    QVERIFY(startApp());
    QVERIFY(signInWithPassword("hana@example.com", "long password"));
    const QString token = stored("token");
    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);

    m_app->tap(m_app->find("settingsButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    QTRY_VERIFY(m_app->find("logRow")->property("subtitle").toString() != "共 0 行");
    m_app->tap(m_app->find("logRow"));
    QVERIFY(m_app->waitForPushed("logPage"));
    m_app->type(m_app->find("logFilter"), "CHECK-IN SUCCEEDED");
    QTRY_COMPARE(textOf("logLine0"), QStringLiteral("check-in succeeded: connected"));
    m_app->tap(m_app->find("copyLogButton"));
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith("check-in succeeded: connected"));
    QVERIFY(!QGuiApplication::clipboard()->text().contains("traffic"));
    m_app->tap(m_app->find("exportLogButton"));
    QTRY_VERIFY(textOf("toastText").startsWith("已导出到 " + m_home.filePath("Documents/")));
    QFile exported(textOf("toastText").mid(QStringLiteral("已导出到 ").size()));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    QVERIFY(bytes.startsWith("check-in succeeded: connected\n"));
    QVERIFY(!bytes.contains(token.toUtf8()));

    // Stopped, signed out, and another account signs in on the same device: it sees none of the
    // first account's lines, only its own from then on.
    m_app->tap(m_app->find("backButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    m_app->tap(m_app->find("backButton"));
    QVERIFY(m_app->waitForPage("homePage"));
    QTRY_VERIFY(!m_app->find("configPage")); // the slide back has ended
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("未连接"));
    m_app->tap(m_app->find("logoutButton"));
    createAccount("mio@example.com", "another password");
    QVERIFY(signInWithPassword("mio@example.com", "another password"));
    QVERIFY(!m_app->app()->agentService()->logs().empty()); // the service still holds them
    m_app->tap(m_app->find("settingsButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    QCOMPARE(m_app->find("logRow")->property("subtitle").toString(), QStringLiteral("共 0 行"));
    m_app->tap(m_app->find("logRow"));
    QVERIFY(m_app->waitForPushed("logPage"));
    QVERIFY(m_app->find("logEmpty"));
    QVERIFY(!m_app->find("logLine0"));
    QVERIFY(!m_app->find("copyLogButton")->isEnabled());

    m_app->tap(m_app->find("backButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    m_app->tap(m_app->find("backButton"));
    QVERIFY(m_app->waitForPage("homePage"));
    QTRY_VERIFY(!m_app->find("configPage"));
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
    m_app->tap(m_app->find("settingsButton"));
    QVERIFY(m_app->waitForPushed("configPage"));
    m_app->tap(m_app->find("logRow"));
    QVERIFY(m_app->waitForPushed("logPage"));
    m_app->type(m_app->find("logFilter"), "check-in succeeded");
    QTRY_VERIFY(m_app->find("logLine0"));
    m_app->tap(m_app->find("copyLogButton"));
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith("check-in succeeded: connected"));
}

QTEST_MAIN(TestJourneys)
#include "test_journeys.moc"
