#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0;
    // Every header line as received, repeated names kept one value per entry.
    HttpHeaders headers;
    QByteArray body;

    // All values of a header, its name compared without regard to case.
    std::vector<QByteArray> headerValues(QByteArrayView name) const;
    // The body by the response-text rule; throws when it cannot be decoded.
    QString text() const;
};

// One request, one connection: nothing is reused between requests, redirects are followed at most
// five times in a row, and there is no time limit. A transport failure throws std::runtime_error
// carrying the client's own text; any HTTP status, errors included, is a response.
QCoro::Task<HttpResponse> httpGet(QUrl url, HttpHeaders headers = {});
QCoro::Task<HttpResponse> httpPost(QUrl url, HttpHeaders headers,
                                   std::optional<QString> body = std::nullopt);

} // namespace platform
