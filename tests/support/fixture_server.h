#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A loopback HTTP server on an ephemeral port that answers each path with exact bytes and
// records every request. Each connection carries one request and is closed after the answer.
class FixtureServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        bool hasHeader(QByteArrayView name) const;
        QByteArray header(QByteArrayView name) const;
    };
    using Handler = std::function<QByteArray(const Request&)>;

    explicit FixtureServer(QObject* parent = nullptr);
    // On another loopback address (127.0.0.2, say): another host to the client.
    explicit FixtureServer(const QHostAddress& address, QObject* parent = nullptr);
    // The same over TLS, with the server's certificate and key in the configuration.
    explicit FixtureServer(const QSslConfiguration& tls, QObject* parent = nullptr);

    QUrl url(const QString& path = {}) const;
    // The server base address without a trailing "/", as the console's base URL is written.
    QString baseUrl() const;

    void on(const QByteArray& method, const QByteArray& path, QByteArray rawResponse);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);

    const std::vector<Request>& requests() const { return m_requests; }
    // Requests whose method and path had no answer registered (they were sent a 599).
    const QList<QByteArray>& unexpected() const { return m_unexpected; }

    // A complete HTTP/1.1 answer with Content-Length and Connection: close.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body,
                               const QList<QByteArray>& extraHeaderLines = {});
    static QByteArray json(int status, const QByteArray& body,
                           const QList<QByteArray>& extraHeaderLines = {});
    // An answer that never comes: the connection stays open and silent, a request in flight.
    static QByteArray never() { return QByteArray(); }

private:
    void onNewConnection();

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QString m_host = QStringLiteral("127.0.0.1");
    std::map<std::pair<QByteArray, QByteArray>, Handler> m_handlers;
    std::vector<Request> m_requests;
    QList<QByteArray> m_unexpected;
};
