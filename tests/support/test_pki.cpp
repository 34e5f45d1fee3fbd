#include "test_pki.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <cstdlib>

namespace {
const QString kNames = QStringLiteral("IP:127.0.0.1,DNS:localhost");

QString asn1Time(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}
} // namespace

TestPki::TestPki() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString from = asn1Time(now.addDays(-1));
    const QString to = asn1Time(now.addDays(2));
    (void)(makeCa("ca") && makeCa("stranger") && makeLeaf("valid", "ca", kNames, from, to) &&
           makeLeaf("expired", "ca", kNames, "20200101000000Z", "20200102000000Z") &&
           makeLeaf("other", "ca", QStringLiteral("DNS:other.example"), from, to) &&
           makeLeaf("unknown", "stranger", kNames, from, to));
}

QString TestPki::caFile() const {
    return path("ca.pem");
}

TestPki::Pair TestPki::valid() const {
    return {path("valid.pem"), path("valid.key")};
}

TestPki::Pair TestPki::expired() const {
    return {path("expired.pem"), path("expired.key")};
}

TestPki::Pair TestPki::otherHost() const {
    return {path("other.pem"), path("other.key")};
}

TestPki::Pair TestPki::unknownCa() const {
    return {path("unknown.pem"), path("unknown.key")};
}

void TestPki::trustInThisProcess() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(caFile()));
    QSslConfiguration::setDefaultConfiguration(config);
    qputenv("SSL_CERT_FILE", QFile::encodeName(caFile()));
}

bool TestPki::run(const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.join(' '), openssl.errorString(),
                           QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestPki::makeCa(const QString& name) {
    QFile config(path(name + ".cnf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // A minimal CA for `openssl ca`, which (unlike `openssl x509`) can sign with any dates.
    config.write(QStringLiteral("[ca]\ndefault_ca = own\n"
                                "[own]\ndatabase = %1.index\nnew_certs_dir = .\n"
                                "rand_serial = yes\ndefault_md = sha256\npolicy = any\n"
                                "copy_extensions = copy\nunique_subject = no\n"
                                "x509_extensions = leaf\n"
                                "[any]\ncommonName = supplied\n"
                                "[leaf]\nbasicConstraints = critical,CA:FALSE\n"
                                "keyUsage = critical,digitalSignature\n"
                                "extendedKeyUsage = serverAuth\n")
                     .arg(name)
                     .toUtf8());
    config.close();
    QFile index(path(name + ".index"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    index.close();
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "3", "-subj",
                "/CN=Narvex test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestPki::makeLeaf(const QString& name, const QString& ca, const QString& altNames,
                       const QString& start, const QString& end) {
    return run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name,
                "-addext", "subjectAltName=" + altNames}) &&
           run({"ca", "-batch", "-notext", "-config", ca + ".cnf", "-cert", ca + ".pem", "-keyfile",
                ca + ".key", "-in", name + ".csr", "-out", name + ".pem", "-startdate", start,
                "-enddate", end});
}
