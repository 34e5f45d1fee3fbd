// The whole app against a console whose account routes the authentication library itself
// serves (tests/real-console): its answers, cookies, origin check and English refusals, through
// the real views offscreen, the real stores and the stand-in agent core. Driven as a person
// would: find, type, tap, wait.
#include "app_harness.h"
#include "await.h"
#include "journey_support.h"
#include "narvex_app.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "platform/secret_store.h"
#include "platform/uuid.h"
#include "real_console_process.h"
#include "recording_opener.h"
#include "services/keys.h"
#include "test_integrations.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using platform::Json;
using testing_support::await;

namespace {
constexpr int kAgentWaitMs = 15000;
const QString kVerifyEmail =
    QStringLiteral("账户已创建，请查收邮件完成邮箱验证后登录；在此之前也可以使用邮箱验证码登录");
} // namespace

class TestRealConsole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void registerSignOutSignInCodeSignInRestartAndStart();
    void everyRefusalReadsInChinese();
    void tooManyRequestsNamesTheWait();
    void registrationWaitsForAVerifiedEmail();

private:
    bool startConsole(QStringList switches = {});
    void openStore();
    bool startApp();
    void stopApp();
    QString stored(const QString& key);
    QString textOf(const QString& objectName);
    void setText(const QString& objectName, const QString& text);
    void createAccount(const QString& email, const QString& password);
    int nodeGroupStatus(const QString& cookies);
    bool register_(const QString& name, const QString& email, const QString& password);
    bool submitPassword(const QString& email, const QString& password);
    bool submitCode(const QString& email, const QString& code);
    bool sendCode(const QString& email);
    bool errorShown(const QString& buttonName, const QString& expected);

    QTemporaryDir m_home;
    QString m_keychainService;
    std::unique_ptr<RealConsoleProcess> m_console;
    std::unique_ptr<AppHarness> m_app;
};

void TestRealConsole::init() {
    m_keychainService = QStringLiteral("narvex-real-") + platform::newUuidV4();
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    openStore();
    testing_support::integrations().urlOpener = std::make_unique<RecordingOpener>();
}

void TestRealConsole::cleanup() {
    if (m_app && m_app->app() && m_app->app()->agentService()->isRunning())
        m_app->app()->agentService()->stop();
    stopApp();
    m_console.reset();
    testing_support::integrations().urlOpener = nullptr;
    testing_support::integrations().store = nullptr;
}

bool TestRealConsole::startConsole(QStringList switches) {
    m_console = std::make_unique<RealConsoleProcess>(m_home.filePath("codes.jsonl"), switches);
    if (!m_console->start())
        return false;
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_console->baseUrl() + "/update/"};
    return true;
}

void TestRealConsole::openStore() {
    testing_support::openAppStore(m_home, m_keychainService);
}

bool TestRealConsole::startApp() {
    m_app = std::make_unique<AppHarness>();
    return m_app->load();
}

void TestRealConsole::stopApp() {
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestRealConsole::stored(const QString& key) {
    return testing_support::storedValue(key);
}

QString TestRealConsole::textOf(const QString& objectName) {
    return testing_support::textOf(*m_app, objectName);
}

// A field emptied as a person would select all and delete it.
void TestRealConsole::setText(const QString& objectName, const QString& text) {
    QQuickItem* field = m_app->find(objectName);
    QVERIFY2(field, qPrintable(objectName));
    field->setProperty("text", QString());
    m_app->type(field, text);
}

void TestRealConsole::createAccount(const QString& email, const QString& password) {
    Json body = Json::object();
    body["email"] = platform::toUtf8(email);
    body["password"] = platform::toUtf8(password);
    body["name"] = "Journey";
    const auto response = await(
        platform::httpPost(QUrl(m_console->baseUrl() + "/api/auth/sign-up/email"),
                           {{"Content-Type", "application/json"}}, platform::writeJson(body)));
    QCOMPARE(response.status, 200);
}

// Whether the console still knows a session: its node group answers 200 to the session's
// cookies, 401 once the session has ended.
int TestRealConsole::nodeGroupStatus(const QString& cookies) {
    const auto response = await(
        platform::httpPost(QUrl(m_console->baseUrl() + "/api/node/group/local"),
                           {{"Content-Type", "application/json"}, {"Cookie", cookies.toLatin1()}}));
    return response.status;
}

bool TestRealConsole::register_(const QString& name, const QString& email,
                                const QString& password) {
    if (!m_app->waitForPage("loginPage") || !m_app->waitForItem("modeToggle"))
        return false;
    if (!m_app->find("nameField"))
        m_app->tap(m_app->find("modeToggle"));
    if (!m_app->waitForItem("nameField"))
        return false;
    setText("nameField", name);
    setText("emailField", email);
    setText("passwordField", password);
    m_app->tap(m_app->find("submitButton"));
    return true;
}

bool TestRealConsole::submitPassword(const QString& email, const QString& password) {
    if (!m_app->waitForPage("loginPage") || !m_app->waitForItem("passwordField"))
        return false;
    setText("emailField", email);
    setText("passwordField", password);
    m_app->tap(m_app->find("submitButton"));
    return true;
}

bool TestRealConsole::sendCode(const QString& email) {
    if (!m_app->waitForPage("loginPage"))
        return false;
    m_app->tap(m_app->find("tab_otp"));
    if (!m_app->waitForItem("sendButton"))
        return false;
    setText("emailField", email);
    m_app->tap(m_app->find("sendButton"));
    return true;
}

bool TestRealConsole::submitCode(const QString& email, const QString& code) {
    if (!m_app->waitForItem("otpField"))
        return false;
    setText("emailField", email);
    setText("otpField", code);
    m_app->tap(m_app->find("otpSubmitButton"));
    return true;
}

// The request that `buttonName` started has ended with `expected` in the error box. A request
// clears the box when it starts, so the text seen is this request's.
bool TestRealConsole::errorShown(const QString& buttonName, const QString& expected) {
    const bool shown = QTest::qWaitFor([&] { return textOf("errorBox") == expected; }, 10000);
    if (!shown)
        qWarning().noquote() << "error box:" << textOf("errorBox") << "expected:" << expected;
    return shown && m_app->find(buttonName) && m_app->find(buttonName)->isEnabled();
}

void TestRealConsole::registerSignOutSignInCodeSignInRestartAndStart() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    QVERIFY(startApp());
    QVERIFY(register_("Ada", "ada@example.com", "correct horse"));
    QVERIFY(m_app->waitForPage("homePage"));
    const QString token = stored("token");
    QVERIFY(token != "<absent>" && !token.isEmpty());
    // The library's signed cookie, kept as it came ('+' and '=' percent-encoded).
    const QString cookies = stored("auth_cookies");
    QVERIFY2(cookies.startsWith("better-auth.session_token="), qPrintable(cookies.left(30)));
    QCOMPARE(nodeGroupStatus(cookies), 200);

    // Signed out: the console has ended the session too, so a copy of the cookie is worthless.
    m_app->tap(m_app->find("logoutButton"));
    QVERIFY(m_app->waitForPage("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QTRY_COMPARE_WITH_TIMEOUT(nodeGroupStatus(cookies), 401, 10000);

    QVERIFY(submitPassword("ada@example.com", "correct horse"));
    QVERIFY(m_app->waitForPage("homePage"));
    QCOMPARE(stored("token"), token);
    const QString second = stored("auth_cookies");
    m_app->tap(m_app->find("logoutButton"));
    QVERIFY(m_app->waitForPage("loginPage"));
    QTRY_COMPARE_WITH_TIMEOUT(nodeGroupStatus(second), 401, 10000);

    QVERIFY(sendCode("ada@example.com"));
    QTRY_COMPARE(textOf("sendButton"), QStringLiteral("60s"));
    const QString code = m_console->lastCode("ada@example.com");
    QCOMPARE(code.size(), 6);
    QVERIFY(submitCode("ada@example.com", code));
    QVERIFY(m_app->waitForPage("homePage"));
    QCOMPARE(stored("token"), token);

    // A restart with the stored token goes straight home, and the agent starts with it.
    stopApp();
    openStore();
    QVERIFY(startApp());
    QVERIFY(m_app->waitForPage("homePage"));
    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("未连接"));
}

void TestRealConsole::everyRefusalReadsInChinese() {
    QVERIFY2(startConsole(), qPrintable(m_console->error()));
    createAccount("bob@example.com", "long password");
    QVERIFY(startApp());

    QVERIFY(submitPassword("bob@example.com", "the wrong one"));
    QVERIFY(errorShown("submitButton", "邮箱或密码错误"));
    QVERIFY(register_("Bob", "bob@example.com", "long password"));
    QVERIFY(errorShown("submitButton", "该邮箱已注册，请直接登录或换一个邮箱"));
    QVERIFY(register_("Bob", "not-an-address", "long password"));
    QVERIFY(errorShown("submitButton", "填写的内容格式不正确，请检查后重试"));
    QVERIFY(register_("Bob", "new@example.com", "short"));
    QVERIFY(errorShown("submitButton", "密码太短，请设置更长的密码"));

    QVERIFY(sendCode("not-an-address"));
    QVERIFY(errorShown("sendButton", "邮箱格式不正确"));
    QVERIFY(sendCode("bob@example.com"));
    QTRY_COMPARE(textOf("sendButton"), QStringLiteral("60s"));
    const QString code = m_console->lastCode("bob@example.com");
    const QString wrong = code == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int attempt = 0; attempt < 3; ++attempt) {
        QVERIFY(submitCode("bob@example.com", wrong));
        QVERIFY2(errorShown("otpSubmitButton", "验证码错误"), qPrintable(QString::number(attempt)));
    }
    // The library gives up on a code after three wrong ones: even the right one no longer works.
    QVERIFY(submitCode("bob@example.com", code));
    QVERIFY(errorShown("otpSubmitButton", "验证码错误次数过多，请重新获取"));
    QCOMPARE(m_app->currentPageName(), QStringLiteral("loginPage"));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
}

void TestRealConsole::tooManyRequestsNamesTheWait() {
    QVERIFY2(startConsole({"--rate-limit"}), qPrintable(m_console->error()));
    QVERIFY(startApp());
    // The library's own limit on sign-ins: three in ten seconds, then it asks for a pause.
    static const QRegularExpression wait(QStringLiteral("^请求过于频繁，请 ([0-9]|10) 秒后重试$"));
    for (int attempt = 0; attempt < 4; ++attempt) {
        QVERIFY(submitPassword("carol@example.com", "not her password"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("errorBox") == "邮箱或密码错误" ||
                                     wait.match(textOf("errorBox")).hasMatch(),
                                 10000);
        QVERIFY(m_app->find("submitButton")->isEnabled());
    }
    QVERIFY2(wait.match(textOf("errorBox")).hasMatch(), qPrintable(textOf("errorBox")));
}

void TestRealConsole::registrationWaitsForAVerifiedEmail() {
    QVERIFY2(startConsole({"--require-email-verification"}), qPrintable(m_console->error()));
    QVERIFY(startApp());
    QVERIFY(register_("Dan", "dan@example.com", "long password"));
    QVERIFY(errorShown("submitButton", kVerifyEmail));
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(m_app->currentPageName(), QStringLiteral("loginPage"));

    // The password waits for the address; a code sent to it signs in meanwhile.
    m_app->tap(m_app->find("modeToggle"));
    QVERIFY(submitPassword("dan@example.com", "long password"));
    QVERIFY(errorShown("submitButton", "邮箱尚未验证，请先查收邮件完成验证，或使用邮箱验证码登录"));
    QVERIFY(sendCode("dan@example.com"));
    QTRY_COMPARE(textOf("sendButton"), QStringLiteral("60s"));
    QVERIFY(submitCode("dan@example.com", m_console->lastCode("dan@example.com")));
    QVERIFY(m_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");
}

QTEST_MAIN(TestRealConsole)
#include "test_real_console.moc"
