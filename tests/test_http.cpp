#include "await.h"
#include "fixture_server.h"
#include "flood_server.h"
#include "in_child.h"
#include "misbehaving_server.h"
#include "peak_growth.h"
#include "platform/failure.h"
#include "platform/http.h"
#include "platform/http_answer.h"
#include "platform/peak_memory.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>

using platform::httpGet;
using platform::httpPost;
using testing_support::await;
using testing_support::errorOf;
using testing_support::failureOf;
using Kind = platform::FailureKind;

// Lets the redirect table hold the expected kind in a typed column.
Q_DECLARE_METATYPE(platform::FailureKind)

class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void errorStatusIsAResponseWithItsBody();
    void postSendsHeadersInOrderAndUtf8Body();
    void postWithoutBodySendsEmptyContent();
    void eachSetCookieLineIsKept();
    void redirects_data();
    void redirects();
    void everyStatusLineIsAResponse_data();
    void everyStatusLineIsAResponse();
    void redirectHops_data();
    void redirectHops();
    void badRedirectTargets_data();
    void badRedirectTargets();
    void cookiesAreNeverTakenOrAddedByTheClient();
    void connectionCutMidBodyFails();
    void connectionRefusedFailsWithClientText();
    void noConnectionIsReused();
    void stalls_data();
    void stalls();
    void answersPastTheirLimitEndAtOnce_data();
    void answersPastTheirLimitEndAtOnce();
    void answersWithinTheirLimitArriveWhole();
    void headsAndFramingEndWithinTheirLimits_data();
    void headsAndFramingEndWithinTheirLimits();
    void aRequestWaitingAsTheAppClosesIsTold();
};

namespace {

// A loopback server that answers slowly or not at all. It reads the request (unless told not
// to), then sends the answer's head at once and its body `chunk` bytes every `everyMs`, stopping
// after `sendBytes` of it.
class SlowServer : public QObject {
public:
    // NeverRead leaves the request lying in the socket, NeverAnswer reads it and stays silent, and
    // Drip sends the head followed by single bytes. They stall a request at three different
    // stages.
    enum class Mode { NeverRead, NeverAnswer, Drip };
    // sendBytes below the size of the body makes an answer that stops half-way; equal to it, an
    // answer that is slow but complete. With the body "slow-answer!" and 3, the client gets "slo"
    // and then nothing.
    SlowServer(Mode mode, int everyMs, QByteArray body, qsizetype sendBytes)
        : m_mode(mode), m_everyMs(everyMs), m_body(std::move(body)), m_sendBytes(sendBytes) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Counted before the mode is looked at, so that a repeated attempt shows even when
                // nothing is read from it.
                ++connections;
                if (m_mode == Mode::NeverRead)
                    continue; // accepted, never read, never answered
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The head may arrive in pieces, so it is collected until its blank line. A
                    // POST body arriving later fires this again, and m_answering then prevents a
                    // second answer. The buffer and the flag belong to the server and not to a
                    // connection, so one server answers one request.
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n") && !m_answering)
                        answer(socket);
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(m_server.serverPort()));
    }
    int connections = 0;

private:
    void answer(QTcpSocket* socket) {
        m_answering = true;
        if (m_mode == Mode::NeverAnswer)
            return;
        // The length announced is that of the whole body even when fewer bytes will follow. The
        // client therefore has to go on waiting and cannot take the pause for the end.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
        // Owned by the socket, so the timer ends with it and no tick writes to a socket already
        // destroyed.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            // Only the timer stops; the connection stays open. A half-sent answer thus looks like
            // a stall and not like a closed connection, which would be a different failure.
            if (m_sent >= m_sendBytes) {
                timer->stop();
                return;
            }
            // m_sent is both the number of bytes sent and the position of the next one.
            socket->write(m_body.mid(m_sent, 1));
            ++m_sent;
        });
        timer->start(m_everyMs);
    }

    QTcpServer m_server;
    Mode m_mode;
    int m_everyMs;
    QByteArray m_body;
    qsizetype m_sendBytes;
    qsizetype m_sent = 0;
    QByteArray m_request;
    bool m_answering = false;
};

} // namespace

// A 404 is returned as a value with body and headers, not thrown, so callers can read the server's
// message. The header is sent as X-Extra and asked for as x-extra: names are matched without
// regard to case.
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
    // The name is two characters but six bytes in UTF-8, so a length counted in characters would
    // cut the body short.
    await(httpPost(server.url("/p"), {{"Content-Type", "application/json"}, {"Cookie", "a=1; b=2"}},
                   QStringLiteral(R"({"name":"张三"})")));
    QCOMPARE(server.requests().size(), size_t(1));
    const auto& request = server.requests().front();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Cookie"), QByteArray("a=1; b=2"));
    QCOMPARE(request.body, QStringLiteral(R"({"name":"张三"})").toUtf8());
}

// Leaving out the body argument still sends Content-Length: 0, which tells the server that nothing
// follows. No Cookie header appears unless the caller gives one.
void TestHttp::postWithoutBodySendsEmptyContent() {
    FixtureServer server;
    server.on("POST", "/empty", FixtureServer::json(200, "{}"));
    await(httpPost(server.url("/empty"), {{"Content-Type", "application/json"}}));
    const auto& request = server.requests().front();
    QCOMPARE(request.header("Content-Length"), QByteArray("0"));
    QVERIFY(request.body.isEmpty());
    QVERIFY(!request.hasHeader("Cookie"));
}

// The two lines must stay separate values. The date after Expires contains a comma, so values
// joined with commas could not be told apart again.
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
    QTest::newRow("POST: 5 redirects are followed") << QByteArray("POST") << 5 << true;
    QTest::newRow("POST: 6 redirects fail") << QByteArray("POST") << 6 << false;
}

void TestHttp::redirects() {
    QFETCH(QByteArray, method);
    QFETCH(int, hops);
    QFETCH(bool, succeeds);
    FixtureServer server;
    // A 302 would turn the POST into a GET, as redirectHops() shows. The POST rows therefore use
    // 307, which keeps the method on all hops.
    const int status = method == "GET" ? 302 : 307;
    // With 5 hops, /hop0 to /hop4 redirect and /hop5 answers, which makes 6 requests. With 6 hops,
    // /hop5 redirects as well; that sixth redirect is refused, so /hop6 is never asked for and the
    // count is again 6.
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
        QCOMPARE(server.requests().size(), size_t(hops + 1));
        // A 307 repeats the method and the whole body on every hop.
        for (const auto& request : server.requests()) {
            QCOMPARE(request.method, method);
            if (method == "POST")
                QCOMPARE(request.body, QByteArray("{\"a\":1}"));
        }
    } else {
        // The message ends with the address where the chain was given up, so the test compares
        // only its beginning.
        QVERIFY2(error.startsWith(QStringLiteral("Too many redirects (the last from http://")),
                 qPrintable(error));
        QCOMPARE(server.requests().size(), size_t(6)); // the sixth redirect is not followed
    }
}

// These are the statuses for which an HTTP client might act on its own: ask for credentials,
// follow a redirect or try again later. Here each is handed to the caller as it came.
void TestHttp::everyStatusLineIsAResponse_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("headerLines");
    QTest::newRow("401 without a challenge") << 401 << QList<QByteArray>{};
    QTest::newRow("401 with a Basic challenge")
        << 401 << QList<QByteArray>{"WWW-Authenticate: Basic realm=\"console\""};
    QTest::newRow("407 without a challenge") << 407 << QList<QByteArray>{};
    QTest::newRow("407 with a proxy challenge")
        << 407 << QList<QByteArray>{"Proxy-Authenticate: Basic realm=\"proxy\""};
    QTest::newRow("302 without Location") << 302 << QList<QByteArray>{};
    QTest::newRow("307 with a blank Location") << 307 << QList<QByteArray>{"Location: "};
    QTest::newRow("300 with a Location is not followed")
        << 300 << QList<QByteArray>{"Location: /elsewhere"};
    QTest::newRow("204") << 204 << QList<QByteArray>{};
    QTest::newRow("500") << 500 << QList<QByteArray>{};
    QTest::newRow("503") << 503 << QList<QByteArray>{"Retry-After: 1"};
}

void TestHttp::everyStatusLineIsAResponse() {
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, headerLines);
    // A 204 answer has no body by definition, so none is served and none expected.
    const QByteArray body = status == 204 ? QByteArray() : QByteArray("{\"message\":\"m\"}");
    // A fresh server for each method keeps the request count below at exactly one.
    for (const QByteArray method : {"GET", "POST"}) {
        FixtureServer server;
        server.on(method, "/s",
                  FixtureServer::response(status, "application/json", body, headerLines));
        std::optional<platform::HttpResponse> response;
        if (method == "GET")
            response = await(httpGet(server.url("/s")));
        else
            response = await(httpPost(server.url("/s"), {{"Content-Type", "application/json"}}));
        QCOMPARE(response->status, status);
        QCOMPARE(response->body, body);
        QCOMPARE(server.requests().size(), size_t(1)); // nothing retried, nothing followed
    }
}

// 307 and 308 repeat the POST with its body, while 301, 302 and 303 go on as a GET without one.
// The targets also show how addresses are resolved: from /a/first, "next" leads to /a/next and
// "../c" leads to /c.
void TestHttp::redirectHops_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("secondMethod");
    QTest::addColumn<QByteArray>("secondPath");
    QTest::addColumn<bool>("bodyKept");
    QTest::newRow("307 relative to the hop")
        << 307 << QByteArray("next") << QByteArray("POST") << QByteArray("/a/next") << true;
    QTest::newRow("308 absolute path")
        << 308 << QByteArray("/b") << QByteArray("POST") << QByteArray("/b") << true;
    QTest::newRow("303 turns into a GET without a body")
        << 303 << QByteArray("/b") << QByteArray("GET") << QByteArray("/b") << false;
    QTest::newRow("302 turns into a GET without a body")
        << 302 << QByteArray("/b?x=1") << QByteArray("GET") << QByteArray("/b?x=1") << false;
    QTest::newRow("301 turns into a GET without a body")
        << 301 << QByteArray("../c") << QByteArray("GET") << QByteArray("/c") << false;
}

void TestHttp::redirectHops() {
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, secondMethod);
    QFETCH(QByteArray, secondPath);
    QFETCH(bool, bodyKept);
    FixtureServer server;
    server.on("POST", "/a/first",
              FixtureServer::response(status, {}, {}, {"Location: " + location}));
    // Only the expected method and path are registered. A second request with a wrong method or a
    // wrongly resolved path lands in unexpected(), which is checked first so that its content
    // names the mistake.
    server.on(secondMethod, secondPath, FixtureServer::json(200, "{}"));
    const auto response = await(httpPost(
        server.url("/a/first"), {{"Content-Type", "application/json"}, {"Cookie", "sid=1"}},
        QStringLiteral("{\"k\":\"v\"}")));
    QCOMPARE(response.status, 200);
    QVERIFY2(server.unexpected().isEmpty(), qPrintable(server.unexpected().join(", ")));
    QCOMPARE(server.requests().size(), size_t(2));
    const auto& second = server.requests().back();
    QCOMPARE(second.body, bodyKept ? QByteArray("{\"k\":\"v\"}") : QByteArray());
    // Content-Type describes the body and must go when the body goes, unlike the Cookie header,
    // which stays for the same origin.
    QCOMPARE(second.hasHeader("Content-Type"), bodyKept);
    QCOMPARE(second.header("Cookie"), QByteArray("sid=1")); // same origin: the session goes on
}

void TestHttp::badRedirectTargets_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("not a URL") << QByteArray("http://exa mple.com/x")
                               << QStringLiteral("Redirect to an invalid address")
                               << Kind::RedirectRefused;
    QTest::newRow("no host") << QByteArray("http:///x")
                             << QStringLiteral("Redirect to an invalid address")
                             << Kind::RedirectRefused;
    QTest::newRow("a local file") << QByteArray("file:///etc/passwd")
                                  << QStringLiteral(
                                         "Redirect to an address that is not http or https refused")
                                  << Kind::RedirectRefused;
    // /loop points to itself. Nothing recognises the circle as such; the ordinary limit on
    // redirects ends it.
    QTest::newRow("a loop") << QByteArray("/loop") << QStringLiteral("Too many redirects")
                            << Kind::TooManyRedirects;
}

void TestHttp::badRedirectTargets() {
    QFETCH(QByteArray, location);
    QFETCH(QString, error);
    QFETCH(Kind, kind);
    FixtureServer server;
    const QByteArray redirect = FixtureServer::response(302, {}, {}, {"Location: " + location});
    // Both forms of the address are served, because the first request carries the query and the
    // second does not.
    server.on("GET", "/loop", redirect);
    server.on("GET", "/loop?code=secret", redirect);
    // The log learns where it went wrong, without the address's query.
    const QString detail = errorOf(httpGet(server.url("/loop?code=secret")));
    // The message must give the reason followed by the address in parentheses, with the query cut
    // off.
    QVERIFY2(detail.startsWith(error + " (") && detail.contains(server.url("/loop").toString()),
             qPrintable(detail));
    QVERIFY2(!detail.contains("secret"), qPrintable(detail));
    QCOMPARE(failureOf(httpGet(server.url("/loop"))), kind);
}

void TestHttp::cookiesAreNeverTakenOrAddedByTheClient() {
    // A load balancer in front of the console sets a cookie of its own on its redirect; the next
    // hop must carry exactly the caller's Cookie header (or none), and a later request too.
    FixtureServer server;
    server.on(
        "POST", "/in",
        FixtureServer::response(307, {}, {}, {"Location: /real", "Set-Cookie: lb=1; Path=/"}));
    server.on("POST", "/real", FixtureServer::json(200, "{}", {"Set-Cookie: sid=abc"}));
    server.on("GET", "/later", FixtureServer::json(200, "{}"));
    await(
        httpPost(server.url("/in"), {{"Content-Type", "application/json"}}, QStringLiteral("{}")));
    // The second round brings a cookie of the caller's own. It must arrive on both hops unchanged,
    // without lb=1 from the redirect or sid=abc from the earlier answer.
    await(httpPost(server.url("/in"),
                   {{"Content-Type", "application/json"}, {"Cookie", "sid=mine"}},
                   QStringLiteral("{}")));
    await(httpGet(server.url("/later")));
    // In order, the requests are /in and /real without a cookie, /in and /real with the caller's,
    // then /later. The last must carry none, although /real has set sid=abc twice by then.
    const auto& requests = server.requests();
    QCOMPARE(requests.size(), size_t(5));
    QVERIFY(!requests[0].hasHeader("Cookie"));
    QVERIFY(!requests[1].hasHeader("Cookie"));
    QCOMPARE(requests[2].header("Cookie"), QByteArray("sid=mine"));
    QCOMPARE(requests[3].header("Cookie"), QByteArray("sid=mine"));
    QVERIFY(!requests[4].hasHeader("Cookie"));

    // Another origin never sees the session cookie.
    FixtureServer other;
    other.on("GET", "/x", FixtureServer::json(200, "{}"));
    // The second server listens on the same host but on another port, and that alone makes it
    // another origin.
    server.on("GET", "/away",
              FixtureServer::response(302, {}, {}, {"Location: " + other.url("/x").toEncoded()}));
    await(httpGet(server.url("/away"), {{"Cookie", "sid=mine"}}));
    QCOMPARE(other.requests().size(), size_t(1));
    QVERIFY(!other.requests().front().hasHeader("Cookie"));
}

void TestHttp::connectionCutMidBodyFails() {
    FixtureServer server;
    // The head promises 100 bytes and 11 follow before the connection ends. A caller given the
    // fragment would try to parse it as the whole answer.
    server.on("GET", "/cut",
              QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                         "Content-Length: 100\r\n\r\n{\"partial\":"));
    const QString error = errorOf(httpGet(server.url("/cut")));
    QVERIFY2(!error.isEmpty(), "a cut answer must not pass as a response");
}

// The port was free a moment ago and nothing listens on it now, so the connection is refused. The
// log text keeps host, port and path but not the query with its token. The address is asked for
// twice, once for the message and once for the kind.
void TestHttp::connectionRefusedFailsWithClientText() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x?token=secret").arg(port));
    const QString error = errorOf(httpGet(url));
    QVERIFY2(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1/x").arg(port)) &&
                 !error.contains("secret"),
             qPrintable(error));
    QCOMPARE(failureOf(httpGet(url)), Kind::ConnectionRefused);
}

void TestHttp::noConnectionIsReused() {
    // The fixture closes each connection after answering; a client that kept its connection would
    // fail the second request, and a kept-alive one would show up as fewer accepted connections.
    FixtureServer server;
    server.on("GET", "/a", FixtureServer::json(200, "1"));
    // Each request is finished before the next begins, which is when a client that keeps
    // connections open would use the old one again.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(await(httpGet(server.url("/a"))).status, 200);
    QCOMPARE(server.requests().size(), size_t(3));
}

// The limit concerns the pause between bytes and not the whole duration. Three rows fall silent at
// different stages and must be cut off; the fourth is slow throughout but never pauses long
// enough.
void TestHttp::stalls_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<qsizetype>("sendBytes"); // of the 12-byte body
    QTest::addColumn<bool>("cut");
    using Mode = SlowServer::Mode;
    // The mode travels as an int and is cast back in stalls(), so the enum needs no metatype of
    // its own.
    for (const QByteArray method : {"GET", "POST"}) {
        QTest::addRow("%s: accepted, never read", method.constData())
            << int(Mode::NeverRead) << method << qsizetype(0) << true;
        QTest::addRow("%s: read, never answered", method.constData())
            << int(Mode::NeverAnswer) << method << qsizetype(0) << true;
        // The head and the first 3 of 12 bytes arrive in time. That progress must not switch the
        // limit off for the rest.
        QTest::addRow("%s: the head, then the body stops", method.constData())
            << int(Mode::Drip) << method << qsizetype(3) << true;
        QTest::addRow("%s: a byte at a time, each within the limit", method.constData())
            << int(Mode::Drip) << method << qsizetype(12) << false;
    }
}

void TestHttp::stalls() {
    QFETCH(int, mode);
    QFETCH(QByteArray, method);
    QFETCH(qsizetype, sendBytes);
    QFETCH(bool, cut);
    // The limit lowered so that the body's 12 bytes, one every 100 ms, take four limits in all.
    const std::chrono::milliseconds limit(300);
    // The lowered limit holds for the whole process. The guard puts the usual one back even when a
    // failed check returns early, so later tests do not run with 300 ms.
    platform::setStallLimitForTesting(limit);
    const auto restore = qScopeGuard([] { platform::setStallLimitForTesting(std::nullopt); });
    const QByteArray body("slow-answer!");
    SlowServer server(SlowServer::Mode(mode), 100, body, sendBytes);

    QElapsedTimer clock;
    clock.start();
    std::optional<platform::HttpResponse> response;
    QString error;
    // Caught by hand and not through errorOf(), because the complete answer is needed as well when
    // nothing is thrown.
    try {
        if (method == "GET")
            response = await(httpGet(server.url()));
        else
            response = await(httpPost(server.url(), {{"Content-Type", "text/plain"}},
                                      QStringLiteral("question")));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (cut) {
        // The message names the limit in force and the address, so a log entry shows how long the
        // silence lasted and where.
        QCOMPARE(error, "Timed out: no data moved for 300 ms (" + server.url().toString() + ")");
        QVERIFY(!response);
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(response->body, body);
        // Twelve bytes at 100 ms each take about 1200 ms, four times the limit. The bound of 1000
        // ms leaves room for timers that fire a little early and still shows that the total time
        // is not what is limited.
        QVERIFY2(clock.elapsed() >= 1000, "the answer took longer than the limit in all");
    }
    QCOMPARE(server.connections, 1); // never repeated
    // Compares the regular limit, which the lowered one does not touch. Whole seconds are written
    // as "30 s", while 300 ms stays in milliseconds.
    QCOMPARE(platform::stallErrorText(platform::kStallLimit),
             QStringLiteral("Timed out: no data moved for 30 s"));
}

namespace {
// Starts a new peak where the kernel allows it (Linux: "5" to clear_refs resets VmHWM to the
// present resident size), so that the growth read next is this test's own.
void resetPeakMemory() {
    // The write is buffered and reaches the kernel when the file closes at the end of this
    // function, which is before the caller reads its starting value. Where the file cannot be
    // opened, nothing is reset.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
} // namespace

// Each kind of answer is sent in three ways. A declared length can be refused from the head alone,
// an undeclared one only by counting what arrives, and a false length of 10 ends the answer before
// the flood matters. Three kinds make nine rows.
void TestHttp::answersPastTheirLimitEndAtOnce_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("length");
    using Length = FloodServer::Length;
    // The limits are the platform's own constants, so the rows follow when one of them is changed.
    const struct {
        const char* kind;
        QByteArray verb;
        qint64 limit;
    } kinds[] = {{"console JSON", "POST", platform::kConsoleJsonLimit},
                 {"VERSION", "GET", platform::kVersionLimit},
                 {"SVG logo", "GET", platform::kSvgLogoLimit}};
    for (const auto& kind : kinds) {
        QTest::addRow("%s, 256 MiB with its Content-Length", kind.kind)
            << kind.verb << kind.limit << int(Length::Declared);
        QTest::addRow("%s, 256 MiB without a Content-Length", kind.kind)
            << kind.verb << kind.limit << int(Length::Undeclared);
        QTest::addRow("%s, a Content-Length of 10 and 256 MiB sent", kind.kind)
            << kind.verb << kind.limit << int(Length::Lying);
    }
}

// A hostile console, a captive portal or anything a redirect leads to may answer without end:
// the request ends near its limit and the process never holds the answer.
void TestHttp::answersPastTheirLimitEndAtOnce() {
    QFETCH(QByteArray, verb);
    QFETCH(qint64, limit);
    QFETCH(int, length);
    constexpr qint64 kFlood = 256LL * 1024 * 1024;
    FloodServer server(kFlood, FloodServer::Length(length));
    resetPeakMemory();
    const qint64 before = platform::peakResidentKb().toLongLong();

    std::optional<platform::HttpResponse> response;
    QString error;
    try {
        if (verb == "POST")
            response = await(httpPost(server.url("/flood"), {{"Content-Type", "application/json"}},
                                      QStringLiteral("{}"), limit));
        else
            response = await(httpGet(server.url("/flood"), {}, limit));
    } catch (const platform::AnswerTooLargeError& e) {
        QCOMPARE(e.limit(), limit);
        error = QString::fromUtf8(e.what());
    }
    const qint64 growthKb = platform::peakResidentKb().toLongLong() - before;

    if (FloodServer::Length(length) == FloodServer::Length::Lying) {
        // The head's length is believed: the rest is never read.
        QVERIFY(response);
        QCOMPARE(response->body, QByteArray(FloodServer::kLyingLength, 'x'));
    } else {
        QVERIFY2(!response, "an answer past its limit was taken");
        QCOMPARE(error, QStringLiteral("Answer refused: larger than %1 bytes").arg(limit));
    }
    QVERIFY2(server.sent() < kFlood / 4,
             qPrintable(QStringLiteral("%1 bytes sent before the end").arg(server.sent())));
    QString growth;
    QVERIFY2(testing_support::peakGrowthWithin(growthKb, 16 * 1024, &growth), qPrintable(growth));
}

void TestHttp::answersWithinTheirLimitArriveWhole() {
    // Exactly at the limit, with and without a length: taken whole, byte for byte.
    for (const auto length : {FloodServer::Length::Declared, FloodServer::Length::Undeclared}) {
        // The limit itself is still allowed. An answer of exactly kVersionLimit bytes must arrive
        // whole, whether its size was announced or had to be counted.
        FloodServer server(platform::kVersionLimit, length, "text/plain");
        const auto response = await(httpGet(server.url("/VERSION"), {}, platform::kVersionLimit));
        QCOMPARE(response.body, QByteArray(platform::kVersionLimit, 'x'));
    }
    // One byte more and no length in the head, so the excess shows only with the last byte
    // received. It must still be refused and not cut down to the limit.
    FloodServer server(platform::kVersionLimit + 1, FloodServer::Length::Undeclared, "text/plain");
    QVERIFY_THROWS_EXCEPTION(platform::AnswerTooLargeError,
                             await(httpGet(server.url("/VERSION"), {}, platform::kVersionLimit)));
}

void TestHttp::headsAndFramingEndWithinTheirLimits_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<qint64>("total"); // of the filler; -1: without end
    QTest::addColumn<int>("piece");    // bytes per write
    QTest::addColumn<Kind>("kind");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("a header line without end")
        << ok + "X-Endless: " << QByteArray("a") << qint64(-1) << 16 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("a header line without end, a byte at a time")
        << ok + "X-Endless: " << QByteArray("a") << qint64(-1) << 1 << Kind::AnswerTooLarge;
    QTest::newRow("a chunk-size line without end")
        << chunked << QByteArray("0") << qint64(-1) << 16 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("a chunk extension without end, a byte at a time")
        << chunked + "5;ext=" << QByteArray("x") << qint64(-1) << 1 << Kind::AnswerTooLarge;
    QTest::newRow("10,000 header lines") << ok << QByteArray("X-Line: 1\r\n") << qint64(10000 * 11)
                                         << 16 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("a header line of 10 MB") << ok + "X-Big: " << QByteArray("b") << qint64(10 << 20)
                                            << 64 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("1 GB behind a redirect, declared")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 1073741824\r\n\r\n")
        << QByteArray("z") << qint64(1) << 1 << Kind::AnswerTooLarge;
    QTest::newRow("1 GB behind a redirect, undeclared")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /next\r\n\r\n") << QByteArray("z")
        << qint64(1LL << 30) << 64 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("1 GB of chunks behind a redirect")
        << QByteArray("HTTP/1.1 307 Temporary\r\nLocation: /next\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n")
        << QByteArray("4000\r\n") + QByteArray(0x4000, 'c') + "\r\n"
        << qint64(1LL << 30) << 64 * 1024 << Kind::AnswerTooLarge;
    QTest::newRow("interim answers without end")
        << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << qint64(-1) << 16 * 1024
        << Kind::AnswerTooLarge;
    QTest::newRow("a header line begun, then silence")
        << ok + "X-Half: abc" << QByteArray() << qint64(0) << 1 << Kind::Stalled;
    QTest::newRow("a chunk line begun, then silence")
        << chunked + "1f" << QByteArray() << qint64(0) << 1 << Kind::Stalled;
    QTest::newRow("a trailer begun, then silence")
        << chunked + "0\r\nX-Trailer: 1" << QByteArray() << qint64(0) << 1 << Kind::Stalled;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << QByteArray("s")
                              << qint64(-1) << 1024 << Kind::AnswerUnreadable;
}

// A server that sends a head or a framing line without end, or a redirect's body without end:
// each request ends by its limits, the connection is closed by the app, and the process never
// holds what was sent.
void TestHttp::headsAndFramingEndWithinTheirLimits() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, filler);
    QFETCH(qint64, total);
    QFETCH(int, piece);
    QFETCH(Kind, kind);
    platform::setStallLimitForTesting(std::chrono::milliseconds(300));
    const auto restore = qScopeGuard([] { platform::setStallLimitForTesting(std::nullopt); });
    MisbehavingServer server(head, filler, total, piece);
    resetPeakMemory();
    const qint64 before = platform::peakResidentKb().toLongLong();
    std::optional<Kind> failed;
    QString detail;
    try {
        await(httpGet(server.url("/first?code=secret"), {}, platform::kConsoleJsonLimit));
    } catch (const platform::Failure& e) {
        failed = e.kind();
        detail = QString::fromUtf8(e.what());
    }
    const qint64 growthKb = platform::peakResidentKb().toLongLong() - before;
    QVERIFY2(failed, "a head or framing without end passed as an answer");
    QCOMPARE(*failed, kind);
    QVERIFY2(!detail.contains("secret"), qPrintable(detail));
    QTRY_VERIFY(server.closedByClient());
    QVERIFY2(server.sent() < 64LL * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes sent before the end").arg(server.sent())));
    QString growth;
    QVERIFY2(testing_support::peakGrowthWithin(growthKb, 16 * 1024, &growth), qPrintable(growth));
}

namespace {
bool g_toldAsTheAppClosed = false;

QCoro::Task<> waitForAnAnswer(QUrl url) {
    try {
        co_await httpGet(url, {}, platform::kConsoleJsonLimit);
    } catch (const platform::Failure&) {
        g_toldAsTheAppClosed = true;
    }
}
} // namespace

// A server that never answers, and the app closes: the request hears of it then, rather than
// waiting for ever with its connection (the sanitizer build would see its coroutine leak).
void TestHttp::aRequestWaitingAsTheAppClosesIsTold() {
    if (!testing_support::inChild()) {
        QByteArray output;
        QVERIFY2(testing_support::passesInChild("aRequestWaitingAsTheAppClosesIsTold",
                                                QProcessEnvironment::systemEnvironment(), &output),
                 output.constData());
        return;
    }
    // Checked once the app has gone, after its own clean-up: the exit code tells the parent.
    std::atexit([] {
        if (!g_toldAsTheAppClosed)
            std::_Exit(3);
    });
    static QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QUrl url(QStringLiteral("http://127.0.0.1/held"));
    url.setPort(silent.serverPort());
    static QCoro::Task<> waiting = waitForAnAnswer(url);
    QTRY_VERIFY(silent.hasPendingConnections());
    QVERIFY(!g_toldAsTheAppClosed);
}

// Sockets and timers need an event loop but no GUI.
QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
