#include "platform/tls_trust.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace platform {

void trustBuildCaCertificates() {
    // Asked first so that a build without extra CAs never loads the TLS backend here.
    const QString bundle = QStringLiteral(":/Narvex/tls/extra-ca.pem");
    if (!QFile::exists(bundle))
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(bundle));
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace platform
