#pragma once

#include <QString>
#include <QTemporaryDir>

// Throwaway certificates made at test time with the openssl command, so that nothing secret is
// ever committed: a CA the test trusts and server certificates for each fault a client must
// refuse. Everything lives in a temporary folder that goes with the object.
class TestPki {
public:
    struct Pair {
        QString cert;
        QString key;
    };

    TestPki();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const;
    Pair valid() const;     // 127.0.0.1 and localhost, signed by the trusted CA, valid now
    Pair expired() const;   // the same names and CA, expired years ago
    Pair otherHost() const; // signed by the trusted CA for other.example only
    Pair unknownCa() const; // 127.0.0.1 and localhost, signed by a CA nobody trusts

    // Trusts the CA in this process only: Qt's default TLS configuration for the app, and
    // OpenSSL's default file (SSL_CERT_FILE) for the stand-in agent core.
    void trustInThisProcess() const;

private:
    bool run(const QStringList& arguments);
    bool makeCa(const QString& name);
    bool makeLeaf(const QString& name, const QString& ca, const QString& altNames,
                  const QString& start, const QString& end);
    QString path(const QString& file) const { return m_dir.filePath(file); }

    QTemporaryDir m_dir;
    QString m_error;
};
