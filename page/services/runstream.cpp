#include "runstream.h"

#include "replyvalue.h"
#include "runframe.h"

#include <QCryptographicHash>
#include <QWebSocket>

namespace zorv {

RunStream::RunStream(QUrl webSocketBase, QString runId, qint64 since, EventHandler onEvent, EndHandler onEnd,
                     QObject *parent, Options options)
    : QObject(parent),
      m_base(std::move(webSocketBase)),
      m_runId(std::move(runId)),
      m_onEvent(std::move(onEvent)),
      m_onEnd(std::move(onEnd)),
      m_options(options),
      m_resumePoint(since)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RunStream::connectSocket);
    connectSocket();
}

RunStream::~RunStream()
{
    close();
}

bool RunStream::isTerminal(const QString &eventType)
{
    return isTerminalRunEvent(eventType);
}

int RunStream::reconnectDelay(int attempts, const Options &options)
{
    return options.reconnectDelaysMs[size_t(std::clamp(attempts, 0, 3))];
}

QString RunStream::branchFingerprint(const QStringList &fingerprints)
{
    QStringList parts;
    parts.reserve(fingerprints.size());
    for (qsizetype i = 0; i < fingerprints.size(); ++i)
        parts << QString::number(i) + u':' + fingerprints[i];
    const QByteArray digest = QCryptographicHash::hash(parts.join(u';').toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

bool RunStream::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QUrl RunStream::currentAddress() const
{
    QString base = m_base.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString path = QStringLiteral("/runs/%1/events?since=%2").arg(encodePathSegment(m_runId), QString::number(m_resumePoint));
    return QUrl::fromEncoded((base + path).toUtf8());
}

void RunStream::connectSocket()
{
    if (m_closed)
        return;
    // Not a child: the owner may delete this stream from inside a callback, that is from inside
    // one of the socket's own signals, so the socket is only ever released later.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
        if (socket == m_socket)
            handleFrame(frame);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { handleClosed(socket); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        // An error closes the socket; the close is handled once, here or on disconnected.
        handleClosed(socket);
    });
    socket->open(currentAddress());
}

void RunStream::handleFrame(const QString &frame)
{
    if (m_closed)
        return;
    RunFrame decoded = decodeRunFrame(frame.toUtf8());
    if (!decoded.event)
        return;
    if (decoded.seq)
        m_resumePoint = std::max(m_resumePoint, *decoded.seq);
    m_attempts = 0;
    if (!decoded.terminalType.isEmpty()) {
        m_terminalSeen = true;
        m_terminalType = decoded.terminalType;
    }
    // A copy: the handler may delete this stream, and with it m_onEvent, while it runs.
    if (EventHandler onEvent = m_onEvent)
        onEvent(*decoded.event);
}

void RunStream::release(QWebSocket *socket)
{
    socket->disconnect(this);
    // Aborted and deleted once control is back in the event loop, never inside its own signal.
    QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
    socket->deleteLater();
}

void RunStream::handleClosed(QWebSocket *socket)
{
    if (socket != m_socket)
        return; // this socket's close was already handled
    m_socket = nullptr;
    release(socket);

    if (m_closed || m_ended)
        return;
    if (m_terminalSeen) {
        m_ended = true;
        if (EndHandler onEnd = m_onEnd)
            onEnd(RunEnd{true, m_terminalType});
        return;
    }
    const int delay = reconnectDelay(m_attempts, m_options);
    ++m_attempts;
    m_reconnectTimer.start(delay);
    emit reconnecting(m_attempts);
}

void RunStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_reconnectTimer.stop();
    if (QWebSocket *socket = std::exchange(m_socket, nullptr))
        release(socket);
}

} // namespace zorv
