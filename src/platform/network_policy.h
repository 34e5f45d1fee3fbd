#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace platform {

// The views' own requests (a bitmap logo) give up after the same stall limit as the app's, and
// end as soon as an answer passes platform::kBitmapLogoLimit.
class StallLimitedNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

} // namespace platform
