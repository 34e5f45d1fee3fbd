// What the user reads when a request fails for a reason of the network's or the platform's: one
// sentence in the user's language, never Qt's English or the server's page; the technical
// detail goes to the debug log. The failures are real ones, against loopback servers.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixture_server.h"
#include "loopback_console.h"
#include "platform/failure.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/secret_store.h"
#include "services/keys.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"
#include "test_pki.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>

using platform::FailureKind;
using testing_support::await;

Q_DECLARE_METATYPE(FailureKind)

namespace {
const QByteArray kSignIn = "/api/auth/sign-in/email";
const QByteArray kGroup = "/api/node/group/local";

enum class Console {
    Refuses,
    Stalls,
    AnswersHtml,
    AnswersAList,
    EnrolsWithoutToken,
    RedirectsInALoop,
    RedirectsToAFile,
    CertificateForAnotherHost,
    KeyringLocked,
};

// An address where nothing listens: the port was free a moment ago.
QString refusingBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

QSslConfiguration serverTls(const TestPki::Pair& pair) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate::fromPath(pair.cert).value(0));
    QFile key(pair.key);
    key.open(QIODevice::ReadOnly);
    config.setPrivateKey(QSslKey(&key, QSsl::Ec));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// A secret store whose collection is locked and whose unlock prompt the user declined: reads
// find nothing, writes fail as the keyring answers them.
class LockedKeyring final : public platform::SecretBackend {
public:
    QCoro::Task<bool> probe() override { co_return true; }
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override {
        throw platform::Failure(
            FailureKind::SecretStore,
            "secret store write failed: Cannot create an item in a locked collection");
        co_return;
    }
    QCoro::Task<> remove(QString) override { co_return; }
};

// Any run of Latin letters: a word of English (or of Qt's, or of a server's page).
bool holdsLatin(const QString& text) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return text.contains(latin);
}
} // namespace

Q_DECLARE_METATYPE(Console)

class TestFailureViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInFailures_data();
    void signInFailures();
    void updateCheckFailures_data();
    void updateCheckFailures();

private:
    TestPki m_pki;
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
};

void TestFailureViews::initTestCase() {
    QVERIFY2(m_pki.ok(), qPrintable(m_pki.error()));
    m_pki.trustInThisProcess();
}

void TestFailureViews::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
}

void TestFailureViews::cleanup() {
    platform::setStallLimitForTesting(std::nullopt);
    m_console.reset();
    m_store.reset();
}

void TestFailureViews::signInFailures_data() {
    QTest::addColumn<Console>("console");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("logged"); // a piece of the technical detail in the debug log

    QTest::newRow("the console refuses the connection")
        << Console::Refuses << FailureKind::ConnectionRefused << "Connection refused";
    QTest::newRow("the sign-in stalls")
        << Console::Stalls << FailureKind::Stalled << "no data moved for 300 ms";
    QTest::newRow("a sign-in answered with a page (a captive portal)")
        << Console::AnswersHtml << FailureKind::AnswerNotJson << "invalid JSON at byte 1";
    QTest::newRow("a sign-in answered with a list")
        << Console::AnswersAList << FailureKind::AnswerNotAnObject << "not a JSON object";
    QTest::newRow("an enrolment answer without a token")
        << Console::EnrolsWithoutToken << FailureKind::AnswerIncomplete << "missing \"token\"";
    QTest::newRow("redirects in a loop")
        << Console::RedirectsInALoop << FailureKind::TooManyRedirects << "Too many redirects";
    QTest::newRow("a redirect to a local file")
        << Console::RedirectsToAFile << FailureKind::RedirectRefused << "not http or https";
    QTest::newRow("a TLS certificate for another host")
        << Console::CertificateForAnotherHost << FailureKind::TlsRefused << "host name";
    QTest::newRow("the keyring is locked")
        << Console::KeyringLocked << FailureKind::SecretStore << "locked collection";
}

void TestFailureViews::signInFailures() {
    QFETCH(Console, console);
    QFETCH(FailureKind, kind);
    QFETCH(QString, logged);

    QString base = m_console->baseUrl();
    std::unique_ptr<FixtureServer> tlsConsole;
    const QByteArray signedIn = FixtureServer::json(200, "{}", {"Set-Cookie: sid=1; Path=/"});
    switch (console) {
    case Console::Refuses:
        base = refusingBase();
        break;
    case Console::Stalls:
        platform::setStallLimitForTesting(std::chrono::milliseconds(300));
        m_console->on("POST", kSignIn, FixtureServer::never());
        break;
    case Console::AnswersHtml:
        m_console->on("POST", kSignIn,
                      FixtureServer::response(200, "text/html; charset=utf-8",
                                              "<html><body>Please sign in to the Wi-Fi "
                                              "first</body></html>"));
        break;
    case Console::AnswersAList:
        m_console->on("POST", kSignIn, FixtureServer::json(200, "[]"));
        break;
    case Console::EnrolsWithoutToken:
        m_console->on("POST", kSignIn, signedIn);
        m_console->on("POST", kGroup, FixtureServer::json(200, R"({"id":"g"})"));
        break;
    case Console::RedirectsInALoop: {
        const QByteArray loop = FixtureServer::response(302, {}, {}, {"Location: " + kSignIn});
        m_console->on("POST", kSignIn, loop);
        m_console->on("GET", kSignIn, loop);
        break;
    }
    case Console::RedirectsToAFile:
        m_console->on("POST", kSignIn,
                      FixtureServer::response(302, {}, {}, {"Location: file:///etc/passwd"}));
        break;
    case Console::CertificateForAnotherHost:
        tlsConsole = std::make_unique<FixtureServer>(serverTls(m_pki.otherHost()));
        tlsConsole->on("POST", kSignIn, signedIn);
        base = tlsConsole->baseUrl();
        break;
    case Console::KeyringLocked:
        m_console->on("POST", kSignIn, signedIn);
        m_console->on("POST", kGroup, FixtureServer::json(200, R"({"token":"t"})"));
        testing_support::integrations().store = std::make_unique<platform::SecureKeyValueStore>(
            std::make_unique<platform::SettingsStore>(m_store->path() + "/secure.ini"),
            std::make_unique<LockedKeyring>(),
            QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});
        break;
    }
    testing_support::integrations().servers = platform::ServerUrls{base, base + "/update/"};
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Sign-in request failed: .*" +
                                                       QRegularExpression::escape(logged)));

    AppHarness harness;
    QVERIFY(harness.submitPasswordForm("a@b.c", "pw"));
    QVERIFY(harness.waitForItem("errorBox"));
    const QString shown = harness.find("errorBox")->property("text").toString();
    QCOMPARE(shown, texts::failure(kind));
    QVERIFY2(!holdsLatin(shown), qPrintable(shown));
    QTRY_VERIFY(harness.find("submitButton")->isEnabled());
    QCOMPARE(harness.currentPageName(), QStringLiteral("loginPage"));
}

void TestFailureViews::updateCheckFailures_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the update server refuses the connection
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("404 from the update server")
        << FixtureServer::response(404, "text/html", "<h1>Not Found</h1>")
        << FailureKind::UpdateStatus << "status 404";
    QTest::newRow("a captive portal's page")
        << FixtureServer::response(200, "text/html", "<html><body>Hotel Wi-Fi</body></html>")
        << FailureKind::NotAVersion << "not a version";
    QTest::newRow("the update server refuses the connection")
        << QByteArray() << FailureKind::ConnectionRefused << "Connection refused";
}

void TestFailureViews::updateCheckFailures() {
    QFETCH(QByteArray, answer);
    QFETCH(FailureKind, kind);
    QFETCH(QString, logged);
    if (answer.isEmpty()) {
        testing_support::integrations().servers =
            platform::ServerUrls{m_console->baseUrl(), refusingBase() + "/update/"};
    } else {
        m_console->on("GET", "/update/VERSION", answer);
    }
    await(m_store->store().write("token", "tok"));

    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    harness.tap(harness.find("settingsButton"));
    QVERIFY(harness.waitForPushed("configPage"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Update check failed: .*" +
                                                       QRegularExpression::escape(logged)));
    harness.tap(harness.find("checkRow"));
    QTRY_VERIFY(harness.find("toastText"));
    const QString shown = harness.find("toastText")->property("text").toString();
    QCOMPARE(shown, QStringLiteral("检查更新失败: ") + texts::failure(kind));
    QVERIFY2(!holdsLatin(shown), qPrintable(shown));
    QTRY_VERIFY(!harness.find("checkRow")->property("busy").toBool());
}

QTEST_MAIN(TestFailureViews)
#include "test_failure_views.moc"
