#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <boost/json.hpp>

#include <array>
#include <functional>

class QWebSocket;

namespace zorv {

// How a run ended, reported once when the socket closed after a terminal event.
struct RunEnd {
    bool terminal = true;
    QString terminalType;
};

struct RunStreamOptions {
    std::array<int, 4> reconnectDelaysMs{500, 1000, 2000, 4000};
};

// Follows one run's events over a WebSocket. Events are handed on in arrival order; dropped
// connections are retried without limit, resuming after the highest sequence number seen.
// The end is reported once, only after the socket closed following a terminal event. After
// close() nothing is reported.
class RunStream : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const boost::json::value &event)>;
    using EndHandler = std::function<void(const RunEnd &end)>;

    using Options = RunStreamOptions;

    // Connects at once to {webSocketBase}/runs/{runId}/events?since={since}.
    RunStream(QUrl webSocketBase, QString runId, qint64 since, EventHandler onEvent, EndHandler onEnd,
              QObject *parent = nullptr, Options options = {});
    ~RunStream() override;

    void close();

    bool isClosed() const { return m_closed; }
    bool isEnded() const { return m_ended; }
    // A socket is open and delivering the run's events.
    bool isConnected() const;
    qint64 resumePoint() const { return m_resumePoint; }
    int attempts() const { return m_attempts; }
    QUrl currentAddress() const;

    static bool isTerminal(const QString &eventType);
    // The wait before the next connection after `attempts` failures in a row.
    static int reconnectDelay(int attempts, const Options &options = {});
    // SHA-256 over "0:a;1:b;..." of a branch's entry fingerprints, as lowercase hex.
    static QString branchFingerprint(const QStringList &fingerprints);

signals:
    // A connection failed or dropped before the run's end; the next try waits. `attempts` counts
    // the failures since the last frame received.
    void reconnecting(int attempts);

private:
    void connectSocket();
    void handleFrame(const QString &frame);
    void handleClosed(QWebSocket *socket);
    void release(QWebSocket *socket);

    QUrl m_base;
    QString m_runId;
    EventHandler m_onEvent;
    EndHandler m_onEnd;
    Options m_options;

    bool m_closed = false;
    bool m_ended = false;
    bool m_terminalSeen = false;
    QString m_terminalType;
    qint64 m_resumePoint;
    int m_attempts = 0;
    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
};

} // namespace zorv
