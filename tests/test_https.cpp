// The console over HTTPS, end to end: the real app and views offscreen, the real stand-in agent
// core checking in over TLS, and the real dev console serving a certificate from a throwaway CA
// that only this test process trusts. Then the faults a client must refuse, each ending in a
// transport error with nothing stored and nothing sent in the clear.
#include "app_harness.h"
#include "await.h"
#include "dev_console_process.h"
#include "fixture_server.h"
#include "narvex_app.h"
#include "platform/build_settings.h"
#include "platform/http.h"
#include "tcp_relay.h"
#include "temp_store.h"
#include "test_pki.h"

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
        return await(platform::keyValueStore().read(key)).value_or(QStringLiteral("<absent>"));
    }
    QString textOf(const QString& objectName) {
        QQuickItem* item = _app->find(objectName);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
    }

    TestPki _pki;
    std::unique_ptr<TempStore> _store;
    std::unique_ptr<DevConsoleProcess> _console;
    std::unique_ptr<AppHarness> _app;
};

void TestHttps::initTestCase() {
    QVERIFY2(_pki.ok(), qPrintable(_pki.error()));
    _pki.trustInThisProcess();
}

void TestHttps::init() {
    _store = std::make_unique<TempStore>();
}

void TestHttps::cleanup() {
    if (_app && _app->app() && _app->app()->agentService()->isRunning())
        _app->app()->agentService()->stop();
    _app.reset();
    _console.reset();
    _store.reset();
}

bool TestHttps::startConsole(const TestPki::Pair& pair) {
    _console = std::make_unique<DevConsoleProcess>(
        QStringList{"--tls-cert", pair.cert, "--tls-key", pair.key});
    return _console->start();
}

void TestHttps::registerEnrolStartAndConnect() {
    QVERIFY2(startConsole(_pki.valid()), qPrintable(_console->error()));
    QVERIFY(_console->baseUrl().startsWith("https://"));
    platform::registerServerUrls(
        platform::ServerUrls{_console->baseUrl(), _console->baseUrl() + "/update/"});
    _app = std::make_unique<AppHarness>();
    QVERIFY(_app->load());
    QVERIFY(_app->waitForPage("loginPage"));
    // The branding came over TLS too.
    QTRY_COMPARE(textOf("siteTitle"), QStringLiteral("Narvex 开发控制台"));
    QTRY_VERIFY(_app->find("modeToggle"));
    _app->tap(_app->find("modeToggle"));
    QVERIFY(_app->waitForItem("nameField"));
    _app->type(_app->find("nameField"), "Tess");
    _app->type(_app->find("emailField"), "tess@example.com");
    _app->type(_app->find("passwordField"), "correct horse");
    _app->tap(_app->find("submitButton"));
    QVERIFY(_app->waitForPage("homePage"));
    QVERIFY(stored("token") != "<absent>");
    QVERIFY(stored("auth_cookies") != "<absent>");

    QTRY_VERIFY(!_app->app()->agentService()->config().token.isEmpty());
    _app->tap(_app->find("toggleButton"));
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
    const TestPki::Pair pairs[] = {_pki.unknownCa(), _pki.expired(), _pki.otherHost()};
    QVERIFY2(startConsole(pairs[which]), qPrintable(_console->error()));
    // The app reaches the console through a relay that sees how every connection begins.
    TcpRelay relay(quint16(_console->port()));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(relay.port());
    platform::registerServerUrls(platform::ServerUrls{base, base + "/update/"});

    _app = std::make_unique<AppHarness>();
    QVERIFY(_app->load());
    QVERIFY(_app->waitForPage("loginPage"));
    QTRY_VERIFY(relay.tlsConnections() >= 1); // the branding request was tried, and refused
    QVERIFY(_app->find("logoDefault"));
    _app->type(_app->find("emailField"), "tess@example.com");
    _app->type(_app->find("passwordField"), "correct horse");
    _app->tap(_app->find("submitButton"));
    QVERIFY(_app->waitForItem("errorBox"));
    const QString error = textOf("errorBox");
    qInfo("error box: %s", qPrintable(error));
    QVERIFY2(error.contains("SSL", Qt::CaseInsensitive) && error.contains(why, Qt::CaseInsensitive),
             qPrintable(error));
    QCOMPARE(_app->currentPageName(), QStringLiteral("loginPage"));
    QTRY_VERIFY(_app->find("submitButton")->isEnabled());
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
            QStringList{"--tls-cert", _pki.valid().cert, "--tls-key", _pki.valid().key});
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
    FixtureServer secure(serverTls(_pki.valid()));
    secure.on("POST", "/api/auth/sign-in/email",
              FixtureServer::response(
                  307, {}, {}, {"Location: " + plain.url("/api/auth/sign-in/email").toEncoded()}));
    const QString error = errorOf(platform::httpPost(
        secure.url("/api/auth/sign-in/email"), {{"Content-Type", "application/json"}},
        QStringLiteral(R"({"email":"a@b.c","password":"pw"})")));
    QCOMPARE(error, QStringLiteral("Redirect from https to http refused"));
    QCOMPARE(secure.requests().size(), size_t(1));
    QVERIFY(plain.requests().empty());
}

QTEST_MAIN(TestHttps)
#include "test_https.moc"
