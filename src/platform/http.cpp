#include "platform/http.h"

#include "platform/response_text.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

constexpr int kMaxRedirects = 5;

// Errors Qt raises for an HTTP status it received; the answer is still a complete response.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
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

QCoro::Task<HttpResponse> send(QByteArray verb, QUrl url, HttpHeaders headers,
                               std::optional<QByteArray> body) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(0);

    // A manager per request so that no connection is reused. It is owned by the heap, not this
    // frame: destroying a manager while its reply is awaited crashes QCoro, so it goes only once
    // its reply has finished.
    auto* manager = new QNetworkAccessManager();
    manager->setAutoDeleteReplies(false);
    // The plain verbs, not sendCustomRequest: Qt 6.4 can re-send a custom request's body on a
    // 307/308 redirect only for POST made through post().
    QNetworkReply* reply = nullptr;
    if (verb == "POST")
        reply = manager->post(request, body.value_or(QByteArray()));
    else
        reply = manager->get(request);
    co_await reply;

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> finished(reply, [](QNetworkReply* r) {
        r->manager()->deleteLater();
        r->deleteLater();
    });
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) ||
        !status.isValid()) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.headers = collectHeaders(*reply);
    response.body = reply->readAll();
    co_return response;
}

} // namespace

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

QCoro::Task<HttpResponse> httpGet(QUrl url, HttpHeaders headers) {
    return send("GET", std::move(url), std::move(headers), std::nullopt);
}

QCoro::Task<HttpResponse> httpPost(QUrl url, HttpHeaders headers, std::optional<QString> body) {
    std::optional<QByteArray> bytes;
    if (body)
        bytes = body->toUtf8();
    else
        bytes = QByteArray(); // an empty POST still says Content-Length: 0
    return send("POST", std::move(url), std::move(headers), std::move(bytes));
}

} // namespace platform
