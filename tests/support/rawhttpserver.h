#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// An HTTP/1.1 server that writes exactly the bytes a test gives it, status line included, so
// tests can send empty status texts, odd bodies or partial writes. Records every request.
class RawHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    // Returns the whole response; pieces are written one by one, `pause` ms apart.
    using Handler = std::function<QList<QByteArray>(const Request &)>;

    explicit RawHttpServer(Handler handler, int pauseMs = 0);
    QUrl url() const;
    QList<Request> requests;

    // A complete response with Content-Length.
    static QByteArray response(int status, const QByteArray &reason, const QByteArray &body,
                               const QByteArray &contentType = "application/json");

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    int m_pauseMs;
};
