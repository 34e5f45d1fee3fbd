#include "platform/http.h"

#include "platform/failure.h"
#include "platform/response_text.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

constexpr int kMaxRedirects = 5;
// What Qt may hold of an answer before this client takes it.
constexpr qint64 kReadChunk = 64 * 1024;

std::optional<std::chrono::milliseconds> g_stallLimitOverride;

// Errors Qt raises for an HTTP status it received (a 407 from the server included); the answer
// is still a complete response. Everything else is a transport failure, a cut body among them,
// even where a status line had arrived first.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeHeader(HttpHeaders& headers, QByteArrayView name) {
    std::erase_if(headers, [name](const auto& header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

HttpHeaders collectHeaders(const QNetworkReply& reply) {
    HttpHeaders headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        // Qt folds repeated Set-Cookie lines into one value joined by "\n"; split them back.
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& line : value.split('\n'))
                headers.emplace_back(name, line);
        } else {
            headers.emplace_back(name, value);
        }
    }
    return headers;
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

// One exchange, on a connection of its own: Qt follows no redirect, keeps and sends no cookie,
// and asks nobody for credentials; the caller's headers go out exactly as given.
QCoro::Task<HttpResponse> exchange(const QUrl& url, const HttpHeaders& headers,
                                   const std::optional<QByteArray>& body, qint64 bodyLimit) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The watchdog below is the only time limit: Qt's own transfer timeout is off, so that one
    // rule with one error text holds for every request.
    request.setTransferTimeout(0);

    // A manager per exchange so that no connection is reused. It is owned by the heap, not this
    // frame: with QCoro 0.8, a manager destroyed as the coroutine resumes from its reply leaves
    // Qt's reply code running on freed memory (qcoro/qcoro#231, fixed by #245 in QCoro 0.11), so
    // it goes with deleteLater() only once its reply has finished. Harmless with a later QCoro;
    // it may become a plain local once the oldest QCoro the app is built with is 0.11.
    auto* manager = new QNetworkAccessManager();
    manager->setAutoDeleteReplies(false);
    QNetworkReply* reply = nullptr;
    if (body)
        reply = manager->post(request, *body);
    else
        reply = manager->get(request);

    // Every sign of bytes moving, in either direction, restarts the watchdog. Until the answer's
    // head is complete Qt reports nothing, so a connection that never answers is cut as well.
    const std::chrono::milliseconds limit = stallLimit();
    bool stalled = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(limit);
    QObject::connect(&watchdog, &QTimer::timeout, reply, [reply, &stalled] {
        // Aborting finishes the reply and resumes this coroutine at once, which may end it and
        // destroy this timer: abort from the event loop, never inside the timer's own signal.
        // A reply that finished meanwhile has ended this frame and is left alone.
        QMetaObject::invokeMethod(
            reply,
            [reply, &stalled] {
                if (!reply->isRunning())
                    return;
                stalled = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    });
    const auto moved = [&watchdog] { watchdog.start(); };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &watchdog, moved);
    QObject::connect(reply, &QNetworkReply::requestSent, &watchdog, moved);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &watchdog, moved);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &watchdog, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &watchdog, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, &watchdog, moved);

    // The body is taken as it arrives, so that Qt's own buffer stays small, and the request ends
    // as soon as its Content-Length or its bytes pass the limit; nothing past the limit is kept.
    // Aborting resumes this coroutine, so it is done from the event loop, as the watchdog does.
    reply->setReadBufferSize(kReadChunk);
    QByteArray received;
    bool tooLarge = false;
    const auto refuse = [reply, &tooLarge] {
        if (tooLarge)
            return;
        tooLarge = true;
        abortSoon(reply);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &watchdog, [reply, bodyLimit, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > bodyLimit)
            refuse();
    });
    // This file's slots take the coroutine's locals by reference: they run only while it waits
    // for the reply below, where those are alive. clazy:excludeall=lambda-in-connect
    QObject::connect(reply, &QNetworkReply::readyRead, &watchdog,
                     [reply, bodyLimit, refuse, &received, &tooLarge] {
                         if (tooLarge) {
                             reply->skip(reply->bytesAvailable());
                             return;
                         }
                         const qint64 room = bodyLimit - received.size();
                         if (reply->bytesAvailable() > room) {
                             reply->skip(reply->bytesAvailable());
                             refuse();
                             return;
                         }
                         received += reply->readAll();
                     });
    watchdog.start();
    co_await reply;
    watchdog.stop();

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> finished(reply, [](QNetworkReply* r) {
        r->manager()->deleteLater();
        r->deleteLater();
    });
    if (stalled) {
        throw Failure(FailureKind::Stalled,
                      QStringLiteral("%1 (%2)").arg(stallErrorText(limit), addressForLog(url)));
    }
    if (tooLarge)
        throw AnswerTooLargeError(bodyLimit);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) ||
        !status.isValid()) {
        // Qt's text may quote the whole address, query included: the log gets it without.
        QString qtText = reply->errorString();
        qtText.replace(url.toString(), addressForLog(url));
        qtText.replace(QString::fromUtf8(url.toEncoded()), addressForLog(url));
        const FailureKind kind = reply->error() == QNetworkReply::NoError
                                     ? FailureKind::AnswerUnreadable
                                     : failureKindOf(reply->error());
        throw Failure(kind, QStringLiteral("%1 (%2)").arg(qtText, addressForLog(url)));
    }
    HttpResponse response;
    response.status = status.toInt();
    response.url = url;
    response.headers = collectHeaders(*reply);
    // What the last readyRead left (a reply may finish with bytes it never announced).
    if (received.size() + reply->bytesAvailable() > bodyLimit)
        throw AnswerTooLargeError(bodyLimit);
    received += reply->readAll();
    response.body = std::move(received);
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
