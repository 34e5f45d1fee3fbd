#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A loopback server that answers every request with `head`, then `filler` again and again,
// `piece` bytes per turn of the event loop, until `total` filler bytes have gone (or without end
// when `total` is negative), and then keeps the connection open and silent. Never more than a
// little is queued, so the server holds almost nothing however long it sends.
class MisbehavingServer : public QObject {
public:
    MisbehavingServer(QByteArray head, QByteArray filler, qint64 total, int piece = 16 * 1024)
        : m_head(std::move(head)), m_filler(std::move(filler)), m_total(total), m_piece(piece) {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString& path = QStringLiteral("/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Bytes written after the head, over all connections.
    qint64 sent() const { return m_sent; }
    // Whether the client closed the connection it was sent.
    bool closedByClient() const { return m_closedByClient; }

private:
    void serve(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_closedByClient = true;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const bool first = m_request.isEmpty();
            m_request += socket->readAll();
            if (!first || !m_request.contains("\r\n\r\n"))
                return;
            socket->write(m_head);
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
                if (socket->state() != QAbstractSocket::ConnectedState || m_filler.isEmpty() ||
                    (m_total >= 0 && m_sent >= m_total)) {
                    timer->stop();
                    return;
                }
                if (socket->bytesToWrite() > 4 * m_piece)
                    return;
                // The filler goes on where the last piece left it.
                QByteArray piece;
                piece.reserve(m_piece + m_filler.size());
                const qsizetype offset = qsizetype(m_sent % m_filler.size());
                piece += m_filler.mid(offset);
                while (piece.size() < m_piece)
                    piece += m_filler;
                piece.truncate(m_piece);
                if (m_total >= 0)
                    piece.truncate(qsizetype(std::min<qint64>(piece.size(), m_total - m_sent)));
                m_sent += socket->write(piece);
            });
            timer->start(0);
        });
    }

    QTcpServer m_server;
    QByteArray m_head;
    QByteArray m_filler;
    qint64 m_total;
    int m_piece;
    QByteArray m_request;
    qint64 m_sent = 0;
    bool m_closedByClient = false;
};
