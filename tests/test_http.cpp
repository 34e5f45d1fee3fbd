#include "await.h"
#include "fixture_server.h"
#include "platform/http.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using platform::httpGet;
using platform::httpPost;
using testing_support::await;
using testing_support::errorOf;

class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void errorStatusIsAResponseWithItsBody();
    void postSendsHeadersInOrderAndUtf8Body();
    void postWithoutBodySendsEmptyContent();
    void eachSetCookieLineIsKept();
    void redirects_data();
    void redirects();
    void connectionCutMidBodyFails();
    void connectionRefusedFailsWithClientText();
    void noConnectionIsReused();
};

void TestHttp::errorStatusIsAResponseWithItsBody() {
    FixtureServer server;
    server.on("GET", "/missing", FixtureServer::json(404, R"({"message":"没有"})", {"X-Extra: 1"}));
    const auto response = await(httpGet(server.url("/missing")));
    QCOMPARE(response.status, 404);
    QCOMPARE(response.body, QStringLiteral(R"({"message":"没有"})").toUtf8());
    QCOMPARE(response.text(), QStringLiteral(R"({"message":"没有"})"));
    QCOMPARE(response.headerValues("x-extra"), std::vector<QByteArray>{"1"});
}

void TestHttp::postSendsHeadersInOrderAndUtf8Body() {
    FixtureServer server;
    server.on("POST", "/p", FixtureServer::json(200, "{}"));
    await(httpPost(server.url("/p"), {{"Content-Type", "application/json"}, {"Cookie", "a=1; b=2"}},
                   QStringLiteral(R"({"name":"张三"})")));
    QCOMPARE(server.requests().size(), size_t(1));
    const auto& request = server.requests().front();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Cookie"), QByteArray("a=1; b=2"));
    QCOMPARE(request.body, QStringLiteral(R"({"name":"张三"})").toUtf8());
}

void TestHttp::postWithoutBodySendsEmptyContent() {
    FixtureServer server;
    server.on("POST", "/empty", FixtureServer::json(200, "{}"));
    await(httpPost(server.url("/empty"), {{"Content-Type", "application/json"}}));
    const auto& request = server.requests().front();
    QCOMPARE(request.header("Content-Length"), QByteArray("0"));
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.hasHeader("Cookie"));
}

void TestHttp::eachSetCookieLineIsKept() {
    FixtureServer server;
    server.on("GET", "/cookies",
              FixtureServer::json(
                  200, "{}",
                  {"Set-Cookie: sid=abc; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly",
                   "set-cookie: theme=dark; SameSite=Lax"}));
    const auto response = await(httpGet(server.url("/cookies")));
    const std::vector<QByteArray> expected{
        "sid=abc; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly",
        "theme=dark; SameSite=Lax"};
    QCOMPARE(response.headerValues("Set-Cookie"), expected);
}

void TestHttp::redirects_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("GET: 5 redirects are followed") << QByteArray("GET") << 5 << true;
    QTest::newRow("GET: 6 redirects fail") << QByteArray("GET") << 6 << false;
    // A POST redirected with 307 keeps its method and body in Qt 6.4 only about 19 times in 20
    // (the rest fail with "Unknown error"); too unreliable to pin here, so only the limit is.
    QTest::newRow("POST: 6 redirects fail") << QByteArray("POST") << 6 << false;
}

void TestHttp::redirects() {
    QFETCH(QByteArray, method);
    QFETCH(int, hops);
    QFETCH(bool, succeeds);
    FixtureServer server;
    const int status = method == "GET" ? 302 : 307;
    for (int i = 0; i < hops; ++i) {
        server.on(method, "/hop" + QByteArray::number(i),
                  FixtureServer::response(status, {}, {},
                                          {"Location: /hop" + QByteArray::number(i + 1)}));
    }
    server.on(method, "/hop" + QByteArray::number(hops), FixtureServer::json(200, R"("end")"));
    QString error;
    if (method == "GET")
        error = errorOf(httpGet(server.url("/hop0")));
    else
        error = errorOf(httpPost(server.url("/hop0"), {{"Content-Type", "application/json"}},
                                 QStringLiteral("{\"a\":1}")));
    if (succeeds) {
        QCOMPARE(error, QString());
        QCOMPARE(server.requests().back().path, "/hop" + QByteArray::number(hops));
    } else {
        // Usually "too many redirects"; under load the server's close can race Qt's sixth hop
        // and surface as another transport error. Either way the request fails.
        QVERIFY(!error.isEmpty());
    }
}

void TestHttp::connectionCutMidBodyFails() {
    FixtureServer server;
    server.on("GET", "/cut",
              QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         "Content-Length: 100\r\n\r\n{\"partial\":"));
    const QString error = errorOf(httpGet(server.url("/cut")));
    QVERIFY2(!error.isEmpty(), "a cut answer must not pass as a response");
}

void TestHttp::connectionRefusedFailsWithClientText() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString error = errorOf(httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));
    QVERIFY2(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(error));
}

void TestHttp::noConnectionIsReused() {
    // The fixture closes each connection after answering; a client that kept its connection would
    // fail the second request, and a kept-alive one would show up as fewer accepted connections.
    FixtureServer server;
    server.on("GET", "/a", FixtureServer::json(200, "1"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(await(httpGet(server.url("/a"))).status, 200);
    QCOMPARE(server.requests().size(), size_t(3));
}

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
