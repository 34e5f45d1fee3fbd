// The console over HTTPS, end to end: the real app and views offscreen, the real stand-in agent
// core checking in over TLS, and the real dev console serving a certificate from a throwaway CA
// that only this test process trusts. Then the faults a client must refuse, each ending in a
// transport error with nothing stored and nothing sent in the clear.
#include "app_harness.h"
#include "await.h"
#include "dev_console_process.h"
#include "fixture_server.h"
#include "narvex_app.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "services/texts.h"
#include "tcp_relay.h"
#include "temp_store.h"
#include "test_integrations.h"
#include "test_pki.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using testing_support::await;
using testing_support::errorOf;

namespace {
constexpr int kAgentWaitMs = 15000;

QSslConfiguration serverTls(const TestPki::Pair& pair) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate::fromPath(pair.cert).value(0));
    QFile key(pair.key);
    key.open(QIODevice::ReadOnly);
    config.setPrivateKey(QSslKey(&key, QSsl::Ec));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}
} // namespace

class TestHttps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registerEnrolStartAndConnect();
    void refusedCertificates_data();
    void refusedCertificates();
    void brokenHandshakes_data();
    void brokenHandshakes();
    void noRedirectFromHttpsToHttp();

private:
    bool startConsole(const TestPki::Pair& pair);
    QString stored(const QString& key) {
        return await(testing_support::integrations().keyValueStore().read(key))
            .value_or(QStringLiteral("<absent>"));
    }
    QString textOf(const QString& objectName) {
        QQuickItem* item = m_app->find(objectName);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
    }

    TestPki m_pki;
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<DevConsoleProcess> m_console;
    std::unique_ptr<AppHarness> m_app;
};

void TestHttps::initTestCase() {
    QVERIFY2(m_pki.ok(), qPrintable(m_pki.error()));
    m_pki.trustInThisProcess();
}

void TestHttps::init() {
    m_store = std::make_unique<TempStore>();
}

void TestHttps::cleanup() {
    if (m_app && m_app->app() && m_app->app()->agentService()->isRunning())
        m_app->app()->agentService()->stop();
    m_app.reset();
    m_console.reset();
    m_store.reset();
}

bool TestHttps::startConsole(const TestPki::Pair& pair) {
    m_console = std::make_unique<DevConsoleProcess>(
        QStringList{"--tls-cert", pair.cert, "--tls-key", pair.key});
    return m_console->start();
}

void TestHttps::registerEnrolStartAndConnect() {
    QVERIFY2(startConsole(m_pki.valid()), qPrintable(m_console->error()));
    QVERIFY(m_console->baseUrl().startsWith("https://"));
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_console->baseUrl() + "/update/"};
    m_app = std::make_unique<AppHarness>();
    QVERIFY(m_app->load());
    QVERIFY(m_app->waitForPage("loginPage"));
    // The branding came over TLS too.
    QTRY_COMPARE(textOf("siteTitle"), QStringLiteral("Narvex 开发控制台"));
    QTRY_VERIFY(m_app->find("modeToggle"));
    m_app->tap(m_app->find("modeToggle"));
    QVERIFY(m_app->waitForItem("nameField"));
    m_app->type(m_app->find("nameField"), "Tess");
    m_app->type(m_app->find("emailField"), "tess@example.com");
    m_app->type(m_app->find("passwordField"), "correct horse");
    m_app->tap(m_app->find("submitButton"));
    QVERIFY(m_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");
    QVERIFY(stored("auth_cookies") != "<absent>");

    QTRY_VERIFY(!m_app->app()->agentService()->config().token.isEmpty());
    m_app->tap(m_app->find("toggleButton"));
    QTRY_COMPARE(textOf("statusText"), QStringLiteral("连接中..."));
    QTRY_COMPARE_WITH_TIMEOUT(textOf("statusText"), QStringLiteral("已连接"), kAgentWaitMs);
}

void TestHttps::refusedCertificates_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown CA") << 0 << QStringLiteral("issuer");
    QTest::newRow("expired") << 1 << QStringLiteral("expired");
    QTest::newRow("another host name") << 2 << QStringLiteral("host name");
}

void TestHttps::refusedCertificates() {
    QFETCH(int, which);
    QFETCH(QString, why);
    const TestPki::Pair pairs[] = {m_pki.unknownCa(), m_pki.expired(), m_pki.otherHost()};
    QVERIFY2(startConsole(pairs[which]), qPrintable(m_console->error()));
    // The app reaches the console through a relay that sees how every connection begins.
    TcpRelay relay(quint16(m_console->port()));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(relay.port());
    testing_support::integrations().servers = platform::ServerUrls{base, base + "/update/"};

    m_app = std::make_unique<AppHarness>();
    QVERIFY(m_app->load());
    QVERIFY(m_app->waitForPage("loginPage"));
    QTRY_VERIFY(relay.tlsConnections() >= 1); // the branding request was tried, and refused
    QVERIFY(m_app->find("logoDefault"));
    m_app->type(m_app->find("emailField"), "tess@example.com");
    m_app->type(m_app->find("passwordField"), "correct horse");
    // Why the certificate was refused is for the debug log; the user reads one sentence.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Sign-in request failed: .*SSL.*" + why,
                                                       QRegularExpression::CaseInsensitiveOption));
    m_app->tap(m_app->find("submitButton"));
    QVERIFY(m_app->waitForItem("errorBox"));
    QCOMPARE(textOf("errorBox"), texts::failure(platform::FailureKind::TlsRefused));
    QCOMPARE(m_app->currentPageName(), QStringLiteral("loginPage"));
    QTRY_VERIFY(m_app->find("submitButton")->isEnabled());
    QCOMPARE(stored("token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("auth_cookies"), QStringLiteral("<absent>"));
    QCOMPARE(relay.plainConnections(), 0);
    QVERIFY(relay.tlsConnections() >= 2);
}

void TestHttps::brokenHandshakes_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("handshake cut half-way") << QByteArray("cut");
    QTest::newRow("a certificate chain of garbage") << QByteArray("garbage");
    QTest::newRow("plain HTTP on the TLS port") << QByteArray("plain");
}

void TestHttps::brokenHandshakes() {
    QFETCH(QByteArray, kind);
    std::unique_ptr<DevConsoleProcess> console;
    std::unique_ptr<TcpRelay> relay;
    QTcpServer raw;
    quint16 port = 0;
    if (kind == "cut") {
        console = std::make_unique<DevConsoleProcess>(
            QStringList{"--tls-cert", m_pki.valid().cert, "--tls-key", m_pki.valid().key});
        QVERIFY2(console->start(), qPrintable(console->error()));
        relay = std::make_unique<TcpRelay>(quint16(console->port()), 300);
        port = relay->port();
    } else {
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        connect(&raw, &QTcpServer::pendingConnectionAvailable, this, [&raw, kind] {
            QTcpSocket* socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, kind] {
                socket->readAll();
                if (kind == "garbage") {
                    // A handshake record announcing a certificate message full of noise.
                    QByteArray noise(600, '\0');
                    for (int i = 0; i < noise.size(); ++i)
                        noise[i] = char((i * 7919) & 0xff);
                    socket->write(QByteArray::fromHex("160303025b0b000257") + noise);
                } else {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                }
                socket->flush();
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        port = raw.serverPort();
    }
    const QString error =
        errorOf(platform::httpGet(QUrl(QStringLiteral("https://127.0.0.1:%1/VERSION").arg(port))));
    qInfo("transport error: %s", qPrintable(error));
    QVERIFY2(!error.isEmpty(), "a broken handshake must not pass as an answer");
}

void TestHttps::noRedirectFromHttpsToHttp() {
    FixtureServer plain;
    plain.on("POST", "/api/auth/sign-in/email", FixtureServer::json(200, "{}"));
    FixtureServer secure(serverTls(m_pki.valid()));
    secure.on("POST", "/api/auth/sign-in/email",
              FixtureServer::response(
                  307, {}, {}, {"Location: " + plain.url("/api/auth/sign-in/email").toEncoded()}));
    const QString error = errorOf(platform::httpPost(
        secure.url("/api/auth/sign-in/email"), {{"Content-Type", "application/json"}},
        QStringLiteral(R"({"email":"a@b.c","password":"pw"})")));
    QCOMPARE(error, "Redirect from https to http refused (from " +
                        secure.url("/api/auth/sign-in/email").toString() + ")");
    QCOMPARE(secure.requests().size(), size_t(1));
    QVERIFY(plain.requests().empty());
}

QTEST_MAIN(TestHttps)
#include "test_https.moc"
