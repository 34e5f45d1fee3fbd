#include "platform/http.h"

#include "platform/failure.h"
#include "platform/response_text.h"

#include "platform/http_answer.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <set>
#include <stdexcept>

namespace platform {
namespace {

constexpr int kMaxRedirects = 5;
// What Qt may hold of an answer before this client takes it.
constexpr qint64 kReadChunk = 64 * 1024;

std::optional<std::chrono::milliseconds> g_stallLimitOverride;

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeHeader(HttpHeaders& headers, QByteArrayView name) {
    std::erase_if(headers, [name](const auto& header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Where a redirect answer points, or nothing when the answer is not one to follow (a 3xx
// without a Location is an answer like any other). Throws for a target the app must not go to.
std::optional<QUrl> redirectTarget(const HttpResponse& response, const QUrl& from) {
    if (!isRedirectStatus(response.status))
        return std::nullopt;
    const auto locations = response.headerValues("location");
    if (locations.empty() || locations.front().trimmed().isEmpty())
        return std::nullopt;
    const QUrl location = QUrl::fromEncoded(locations.front().trimmed(), QUrl::StrictMode);
    const QUrl target = from.resolved(location);
    const auto refused = [&from](const char* why) {
        return Failure(FailureKind::RedirectRefused,
                       QStringLiteral("%1 (from %2)").arg(QLatin1String(why), addressForLog(from)));
    };
    if (!location.isValid() || !target.isValid())
        throw refused("Redirect to an invalid address");
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw refused("Redirect to an address that is not http or https refused");
    if (target.host().isEmpty())
        throw refused("Redirect to an invalid address");
    if (from.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
        throw refused("Redirect from https to http refused");
    return target;
}

// One exchange on a connection of its own, read by this code on this thread rather than by
// Qt's HTTP client: that client reads an answer's head on its own thread a byte at a time for as
// long as bytes come, where no abort reaches it and no limit applies (docs/architecture.md). Here
// every byte passes through HttpAnswerReader and its limits as it arrives, and an abort ends the
// connection at once. Nothing is reused, no cookie is kept or sent, nobody is asked for
// credentials; the caller's headers go out exactly as given, after the Host line and before the
// framing (Content-Length for a body, Connection: close).
class Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(const QUrl& url, QByteArray request, qint64 bodyLimit)
        : m_url(url), m_request(std::move(request)), m_reader(bodyLimit) {
        enrol(this);
        const bool tls = url.scheme() == QLatin1String("https");
        if (tls)
            m_socket = new QSslSocket(this);
        else
            m_socket = new QTcpSocket(this);
        // Qt holds no more than this of what the peer sends before this code takes it.
        m_socket->setReadBufferSize(kReadChunk);
        m_watchdog.setSingleShot(true);
        m_watchdog.setInterval(stallLimit());
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            end(Failure(
                FailureKind::Stalled,
                QStringLiteral("%1 (%2)").arg(stallErrorText(stallLimit()), addressForLog(m_url))));
        });
        // Every sign of bytes moving, in either direction, restarts the watchdog.
        const auto moved = [this] { m_watchdog.start(); };
        connect(m_socket, &QAbstractSocket::connected, this, moved);
        connect(m_socket, &QIODevice::bytesWritten, this, moved);
        connect(m_socket, &QIODevice::readyRead, this, [this] {
            m_watchdog.start();
            read();
        });
        connect(m_socket, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) { socketFailed(error); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { peerClosed(); });
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        m_watchdog.start();
        if (tls) {
            auto* socket = static_cast<QSslSocket*>(m_socket);
            connect(socket, &QSslSocket::encrypted, this, [this] {
                m_watchdog.start();
                m_socket->write(m_request);
            });
            socket->connectToHostEncrypted(url.host(), port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this,
                    [this] { m_socket->write(m_request); });
            m_socket->connectToHost(url.host(), port);
        }
    }

    ~Exchange() override { running().erase(this); }

    // Whether the app is closing: an exchange is then deleted at once, as no event loop is left
    // to delete it later.
    static bool appClosing() { return closing(); }

    bool finished() const { return m_finished; }
    const HttpAnswerReader& reader() const { return m_reader; }
    const std::optional<Failure>& failure() const { return m_failure; }

signals:
    void ended();

private:
    void read() {
        while (!m_finished && m_socket->bytesAvailable() > 0) {
            const QByteArray bytes = m_socket->read(kReadChunk);
            if (bytes.isEmpty())
                break;
            m_reader.feed(bytes);
            settle();
        }
    }

    void peerClosed() {
        if (m_finished)
            return;
        read();
        if (m_finished)
            return;
        m_reader.closed();
        settle();
    }

    void socketFailed(QAbstractSocket::SocketError error) {
        if (m_finished)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError && m_reader.headComplete()) {
            peerClosed();
            return;
        }
        // Qt's text may quote the whole address, query included: the log gets it without.
        QString qtText = m_socket->errorString();
        qtText.replace(m_url.toString(), addressForLog(m_url));
        const FailureKind kind = failureKindOf(error);
        // The socket names the certificate's fault alone; the log says what it broke.
        if (kind == FailureKind::TlsRefused && !qtText.contains(QLatin1String("SSL")))
            qtText.prepend(QLatin1String("SSL handshake failed: "));
        end(Failure(kind, QStringLiteral("%1 (%2)").arg(qtText, addressForLog(m_url))));
    }

    void settle() {
        if (m_reader.state() == HttpAnswerReader::State::Done)
            end(std::nullopt);
        else if (m_reader.state() == HttpAnswerReader::State::Failed)
            end(m_reader.failure());
    }

    // Closes the connection now, so that nothing more is read or held, and tells the waiting
    // request from the event loop: it may end this object, whose signals are still being
    // delivered.
    void end(std::optional<Failure> failure) {
        if (m_finished)
            return;
        m_finished = true;
        m_failure = std::move(failure);
        m_watchdog.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        QMetaObject::invokeMethod(this, &Exchange::ended, Qt::QueuedConnection);
    }

    static std::set<Exchange*>& running() {
        static std::set<Exchange*> exchanges;
        return exchanges;
    }
    static bool& closing() {
        static bool appClosing = false;
        return appClosing;
    }
    static void enrol(Exchange* exchange) {
        static const bool endsWithTheApp = [] {
            qAddPostRoutine(&Exchange::endAll);
            return true;
        }();
        Q_UNUSED(endsWithTheApp);
        running().insert(exchange);
    }
    // The app is going: no answer can arrive any more, and a request still waiting would wait
    // for ever (its coroutine and its connection never freed). Each waiting request is told
    // now, and every exchange goes with the app.
    static void endAll() {
        closing() = true;
        // A request told may go on to another (a sign-out's after a sign-in's, say): a few rounds.
        for (int round = 0; round < 4 && !running().empty(); ++round)
            endEach(std::set<Exchange*>(running()));
    }
    static void endEach(const std::set<Exchange*>& exchanges) {
        for (Exchange* exchange : exchanges) {
            if (!exchange->m_finished) {
                exchange->m_finished = true;
                exchange->m_failure = Failure(
                    FailureKind::Unknown, QStringLiteral("The app closed before the answer (%1)")
                                              .arg(addressForLog(exchange->m_url)));
                exchange->m_watchdog.stop();
                exchange->m_socket->disconnect(exchange);
                exchange->m_socket->abort();
            }
            // A waiting request hears through a queued call posted to its exchange, and no event
            // loop is left to deliver it. Whatever word of the end is still queued (the end's own,
            // or the request's wake-up) is dropped and the end told once more, so that a request
            // still waiting wakes exactly once; one that woke already is no longer listening.
            QCoreApplication::removePostedEvents(exchange, QEvent::MetaCall);
            emit exchange->ended();
            QCoreApplication::sendPostedEvents(exchange, QEvent::MetaCall);
        }
        for (Exchange* exchange : exchanges)
            delete exchange;
    }

    QUrl m_url;
    QByteArray m_request;
    HttpAnswerReader m_reader;
    QAbstractSocket* m_socket = nullptr;
    QTimer m_watchdog;
    bool m_finished = false;
    std::optional<Failure> m_failure;
};

QByteArray requestBytes(const QUrl& url, const HttpHeaders& headers,
                        const std::optional<QByteArray>& body) {
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.front() != '/')
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = (body ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) {
        // A line break inside a header would start a header of someone else's choosing.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') ||
            value.contains('\n'))
            throw Failure(FailureKind::Unknown, "A request header holds a line break");
        request += name + ": " + value + "\r\n";
    }
    if (body)
        request += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (body)
        request += *body;
    return request;
}

QCoro::Task<HttpResponse> exchange(const QUrl& url, const HttpHeaders& headers,
                                   const std::optional<QByteArray>& body, qint64 bodyLimit) {
    if (url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw Failure(FailureKind::Unknown,
                      QStringLiteral("Not an http or https address (%1)").arg(addressForLog(url)));
    // Deleted from the event loop: it may still be inside one of its socket's signals.
    std::unique_ptr<Exchange, void (*)(Exchange*)> running(
        new Exchange(url, requestBytes(url, headers, body), bodyLimit), [](Exchange* e) {
            if (!Exchange::appClosing())
                e->deleteLater();
        });
    co_await qCoro(running.get(), &Exchange::ended);
    if (running->reader().bodyPastLimit())
        throw AnswerTooLargeError(bodyLimit);
    if (running->failure())
        throw *running->failure();
    HttpResponse response;
    response.status = running->reader().status();
    response.url = url;
    response.headers = running->reader().headers();
    response.body = running->reader().body();
    co_return response;
}

// Redirects are followed here rather than by Qt, so that every hop is sent the same way: a
// 307/308 repeats the method and the whole body, a 301/302/303 turns into a GET without a body
// (as browsers and Qt do), and the session cookie never goes to another origin.
QCoro::Task<HttpResponse> send(QByteArray verb, QUrl url, HttpHeaders headers,
                               std::optional<QByteArray> body, qint64 bodyLimit) {
    for (int followed = 0;; ++followed) {
        HttpResponse response = co_await exchange(url, headers, body, bodyLimit);
        const std::optional<QUrl> target = redirectTarget(response, url);
        if (!target)
            co_return response;
        if (followed == kMaxRedirects) {
            throw Failure(
                FailureKind::TooManyRedirects,
                QStringLiteral("Too many redirects (the last from %1)").arg(addressForLog(url)));
        }
        if (response.status != 307 && response.status != 308 && verb != "GET") {
            verb = "GET";
            body.reset();
            removeHeader(headers, "content-type");
        }
        if (!sameOrigin(url, *target))
            removeHeader(headers, "cookie");
        url = *target;
    }
}

} // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

std::chrono::milliseconds stallLimit() {
    return g_stallLimitOverride.value_or(kStallLimit);
}

void setStallLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
    g_stallLimitOverride = limit;
}

QString stallErrorText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    const QString span =
        ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("Timed out: no data moved for %1").arg(span);
}

std::vector<QByteArray> HttpResponse::headerValues(QByteArrayView name) const {
    std::vector<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            values.push_back(value);
    }
    return values;
}

QString HttpResponse::text() const {
    const auto types = headerValues("content-type");
    return decodeResponseText(body, types.empty() ? QByteArray() : types.front());
}

void abortSoon(QNetworkReply* reply) {
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (reply->isRunning())
                reply->abort();
        },
        Qt::QueuedConnection);
}

AnswerTooLargeError::AnswerTooLargeError(qint64 limit)
    : Failure(FailureKind::AnswerTooLarge,
              "Answer refused: larger than " + std::to_string(limit) + " bytes"),
      m_limit(limit) {}

QCoro::Task<HttpResponse> httpGet(QUrl url, HttpHeaders headers, qint64 bodyLimit) {
    return send("GET", std::move(url), std::move(headers), std::nullopt, bodyLimit);
}

QCoro::Task<HttpResponse> httpPost(QUrl url, HttpHeaders headers, std::optional<QString> body,
                                   qint64 bodyLimit) {
    std::optional<QByteArray> bytes;
    if (body)
        bytes = body->toUtf8();
    else
        bytes = QByteArray(); // an empty POST still says Content-Length: 0
    return send("POST", std::move(url), std::move(headers), std::move(bytes), bodyLimit);
}

} // namespace platform

#include "http.moc"
