#pragma once

#include <QObject>
#include <QTcpServer>

// A loopback TCP relay in front of another local server. It tells what each connection began
// with (a TLS handshake or plain text), so a test can prove that a client never fell back to
// plain HTTP, and it can cut the server's side after a number of bytes to break a handshake
// half-way.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    explicit TcpRelay(quint16 targetPort, qint64 cutAfterServerBytes = -1,
                      QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    int tlsConnections() const { return m_tls; }
    int plainConnections() const { return m_plain; }

private:
    void onNewConnection();

    QTcpServer m_server;
    quint16 m_target;
    qint64 m_cut;
    int m_tls = 0;
    int m_plain = 0;
};
