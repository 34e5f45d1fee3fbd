#include "fixture_server.h"

#include <QSslServer>
#include <QTcpSocket>
#include <memory>

bool FixtureServer::Request::hasHeader(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray FixtureServer::Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FixtureServer::FixtureServer(QObject* parent)
    : FixtureServer(QHostAddress(QHostAddress::LocalHost), parent) {}

FixtureServer::FixtureServer(const QHostAddress& address, QObject* parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>()), m_host(address.toString()) {
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &FixtureServer::onNewConnection);
    if (!m_server->listen(address, 0))
        qFatal("fixture server cannot listen");
}

FixtureServer::FixtureServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), m_tls(true) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    // QSslServer hands a connection over once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &FixtureServer::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fixture server cannot listen");
}

QUrl FixtureServer::url(const QString& path) const {
    return QUrl(baseUrl() + path);
}

QString FixtureServer::baseUrl() const {
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), m_host)
        .arg(m_server->serverPort());
}

void FixtureServer::on(const QByteArray& method, const QByteArray& path, QByteArray rawResponse) {
    on(method, path, [raw = std::move(rawResponse)](const Request&) { return raw; });
}

void FixtureServer::on(const QByteArray& method, const QByteArray& path, Handler handler) {
    m_handlers[{method, path}] = std::move(handler);
}

QByteArray FixtureServer::response(int status, const QByteArray& contentType,
                                   const QByteArray& body,
                                   const QList<QByteArray>& extraHeaderLines) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    for (const QByteArray& line : extraHeaderLines)
        out += line + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

QByteArray FixtureServer::json(int status, const QByteArray& body,
                               const QList<QByteArray>& extraHeaderLines) {
    return response(status, "application/json", body, extraHeaderLines);
}

void FixtureServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const auto onData = [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
                if (line.left(colon).compare("content-length", Qt::CaseInsensitive) == 0)
                    contentLength = line.mid(colon + 1).trimmed().toLongLong();
            }
            if (buffer->size() < headerEnd + 4 + contentLength)
                return;
            request.body = buffer->mid(headerEnd + 4, contentLength);
            buffer->clear();
            m_requests.push_back(request);

            QByteArray answer;
            const auto it = m_handlers.find({request.method, request.path});
            if (it == m_handlers.end()) {
                m_unexpected.append(request.method + ' ' + request.path);
                answer = response(599, "text/plain", "no fixture for this request");
            } else {
                answer = it->second(request);
            }
            if (answer.isNull())
                return;
            socket->write(answer);
            socket->flush();
            socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, this, onData);
        // Over TLS the request may have arrived with the end of the handshake.
        if (socket->bytesAvailable() > 0)
            onData();
    }
}

#include "moc_fixture_server.cpp"
