#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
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

// How long a request may go without a byte moving, connecting included, before it fails. A
// request that keeps moving bytes, however slowly, is never cut.
inline constexpr std::chrono::milliseconds kStallLimit = std::chrono::seconds(30);

// The stall limit in force: kStallLimit unless a test lowered it. nullopt returns to kStallLimit.
std::chrono::milliseconds stallLimit();
void setStallLimitForTesting(std::optional<std::chrono::milliseconds> limit);

// The technical text (for the log) of the failure a stalled request ends with.
QString stallErrorText(std::chrono::milliseconds limit);

// One request, a connection per hop: nothing is reused, redirects are followed at most five times
// in a row (307/308 keep the method and body; https never turns into http), and a hop during which
// nothing moves for stallLimit() fails. The headers go out exactly as given: no cookie is ever
// stored, added or replaced, and no credentials are asked for. A transport failure throws a
// platform::Failure of its kind, carrying the client's own text and the address without its
// query; any answer with a status line, errors included, is a response.
QCoro::Task<HttpResponse> httpGet(QUrl url, HttpHeaders headers = {});
QCoro::Task<HttpResponse> httpPost(QUrl url, HttpHeaders headers,
                                   std::optional<QString> body = std::nullopt);

} // namespace platform
