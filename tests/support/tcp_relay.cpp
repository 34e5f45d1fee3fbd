#include "tcp_relay.h"

#include <QPointer>
#include <QTcpSocket>
#include <memory>

TcpRelay::TcpRelay(quint16 targetPort, qint64 cutAfterServerBytes, QObject* parent)
    : QObject(parent), m_target(targetPort), m_cut(cutAfterServerBytes) {
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &TcpRelay::onNewConnection);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("relay cannot listen");
}

void TcpRelay::onNewConnection() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(client);
        auto pending = std::make_shared<QByteArray>();
        auto first = std::make_shared<bool>(true);
        auto forwarded = std::make_shared<qint64>(0);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, pending, first] {
            const QByteArray data = client->readAll();
            if (*first && !data.isEmpty()) {
                *first = false;
                // Every TLS connection opens with a handshake record (content type 22).
                if (data.front() == char(0x16))
                    ++m_tls;
                else
                    ++m_plain;
            }
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(data);
            else
                *pending += data;
        });
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, pending] {
            upstream->write(*pending);
            pending->clear();
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, forwarded] {
            QByteArray data = upstream->readAll();
            if (m_cut >= 0 && *forwarded + data.size() >= m_cut) {
                client->write(data.left(m_cut - *forwarded));
                client->flush();
                client->disconnectFromHost();
                upstream->abort();
                return;
            }
            *forwarded += data.size();
            client->write(data);
        });
        connect(upstream, &QTcpSocket::disconnected, client, [client] {
            client->flush();
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }
}

#include "moc_tcp_relay.cpp"
