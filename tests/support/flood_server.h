#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>

// A loopback server that answers every request with a body of `bodyBytes` made as it is sent, a
// piece at a time, so that the server itself holds almost nothing: an answer far larger than a
// phone may hold. The head says the body's length, says nothing (the body ends when the
// connection does), or lies about it.
class FloodServer : public QObject {
public:
    enum class Length { Declared, Undeclared, Lying };
    static constexpr qint64 kLyingLength = 10;

    FloodServer(qint64 bodyBytes, Length length, QByteArray contentType = "application/json")
        : m_bodyBytes(bodyBytes), m_length(length), m_contentType(std::move(contentType)),
          m_piece(64 * 1024, 'x') {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    // Body bytes written to sockets so far, over all requests.
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket* socket) {
        auto* request = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [request] { delete request; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            if (request->contains("\r\n\r\n")) {
                socket->readAll(); // the head has been answered; the rest is not looked at
                return;
            }
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\n";
            if (m_length == Length::Declared)
                head += "Content-Length: " + QByteArray::number(m_bodyBytes) + "\r\n";
            else if (m_length == Length::Lying)
                head += "Content-Length: " + QByteArray::number(kLyingLength) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            auto* left = new qint64(m_bodyBytes);
            connect(socket, &QObject::destroyed, socket, [left] { delete left; });
            // Refilled as the kernel takes bytes: never more than a few pieces queued.
            const auto refill = [this, socket, left] {
                while (*left > 0 && socket->bytesToWrite() < 4 * m_piece.size()) {
                    const qint64 n = std::min<qint64>(*left, m_piece.size());
                    socket->write(m_piece.constData(), n);
                    *left -= n;
                    m_sent += n;
                }
                if (*left == 0 && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
        });
    }

    QTcpServer m_server;
    qint64 m_bodyBytes;
    Length m_length;
    QByteArray m_contentType;
    QByteArray m_piece;
    qint64 m_sent = 0;
};
