#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "platform/failure.h"

class QNetworkReply;

namespace platform {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0;
    // The address that gave this answer: the last hop's, after any redirects.
    QUrl url;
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

// The most an answer's body may hold, by what is asked for. A phone must not hold a hostile or
// mistaken answer (a captive portal's, a redirect's) several times over: past its limit a request
// ends at once, by its Content-Length or as its bytes arrive, and throws AnswerTooLargeError.
inline constexpr qint64 kConsoleJsonLimit = 1024 * 1024; // account, node group, site configuration
inline constexpr qint64 kVersionLimit = 4 * 1024;        // the update server's VERSION
inline constexpr qint64 kSvgLogoLimit = 1024 * 1024;     // the login screen's SVG logo
inline constexpr qint64 kBitmapLogoLimit = 4 * 1024 * 1024; // its bitmap logo

// Ends a reply from the event loop: called from one of its own signals, an abort there would
// pull the reply out from under the signal's delivery.
void abortSoon(QNetworkReply* reply);

// Whether two addresses share an origin: scheme, host and port (the scheme's default if none).
bool sameOrigin(const QUrl& a, const QUrl& b);

// An answer that would pass its size limit. The text is the technical one, for the debug log.
class AnswerTooLargeError : public Failure {
public:
    explicit AnswerTooLargeError(qint64 limit);
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

// One request, a connection per hop: nothing is reused, redirects are followed at most five times
// in a row (307/308 keep the method and body; https never turns into http), and a hop during which
// nothing moves for stallLimit() fails. The headers go out exactly as given: no cookie is ever
// stored, added or replaced, and no credentials are asked for. A transport failure throws a
// platform::Failure of its kind, carrying the client's own text and the address without its
// query; any answer with a status line, errors included, is a response.
// Every answer's body, redirects' included, is held to `bodyLimit` bytes.
QCoro::Task<HttpResponse> httpGet(QUrl url, HttpHeaders headers = {},
                                  qint64 bodyLimit = kConsoleJsonLimit);
QCoro::Task<HttpResponse> httpPost(QUrl url, HttpHeaders headers,
                                   std::optional<QString> body = std::nullopt,
                                   qint64 bodyLimit = kConsoleJsonLimit);

} // namespace platform
