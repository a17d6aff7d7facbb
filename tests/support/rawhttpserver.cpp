#include "rawhttpserver.h"

#include <QTcpSocket>
#include <QTimer>

RawHttpServer::RawHttpServer(Handler handler, int pauseMs) : m_handler(std::move(handler)), m_pauseMs(pauseMs)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QUrl RawHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QByteArray RawHttpServer::response(int status, const QByteArray &reason, const QByteArray &body,
                                   const QByteArray &contentType)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

void RawHttpServer::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() - headerEnd - 4 < length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        buffer->clear();
        requests << request;

        const QList<QByteArray> pieces = m_handler(request);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QTimer::singleShot(int(i) * m_pauseMs, socket, [socket, piece = pieces[i], last = i == pieces.size() - 1] {
                socket->write(piece);
                socket->flush();
                if (last)
                    socket->disconnectFromHost();
            });
        }
    });
}
