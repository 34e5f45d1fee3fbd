#include "platform/network_policy.h"

#include "platform/error_report.h"
#include "platform/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace platform {

namespace {
// A manager whose answers end once their Content-Length or their bytes pass a limit: the image
// loader holds a whole answer before it decodes it. The abort waits for the event loop, as the
// reply's own signals are still being delivered.
class SizeLimitedNetworkAccessManager final : public QNetworkAccessManager {
public:
    SizeLimitedNetworkAccessManager(qint64 limit, QObject* parent)
        : QNetworkAccessManager(parent), m_limit(limit) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        const qint64 limit = m_limit;
        // Its length and then its bytes may each pass the limit: the reply is refused once.
        const auto refuse = [reply, limit, refused = std::make_shared<bool>(false)] {
            if (*refused)
                return;
            *refused = true;
            qCWarning(lcNarvex).noquote()
                << "Image answer refused:" << platform::AnswerTooLargeError(limit).what();
            platform::abortSoon(reply);
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit)
                refuse();
        });
        connect(reply, &QNetworkReply::downloadProgress, reply, [limit, refuse](qint64 received) {
            if (received > limit)
                refuse();
        });
        return reply;
    }

private:
    qint64 m_limit;
};
} // namespace

QNetworkAccessManager* StallLimitedNetworkFactory::create(QObject* parent) {
    auto* manager = new SizeLimitedNetworkAccessManager(platform::kBitmapLogoLimit, parent);
    manager->setTransferTimeout(static_cast<int>(platform::stallLimit().count()));
    return manager;
}

} // namespace platform
