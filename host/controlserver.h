#pragma once

#include <QObject>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zorv {

struct ControlState;
struct RequestHead;

// The port of the control server from ZORV_FRONTEND_PORT's text: blanks trimmed, an optional "+",
// digits only, at most 65535; anything else gives 19313. 0 lets the system choose.
quint16 parseControlPort(const std::optional<QString> &text);
quint16 controlPortFromEnvironment();

// What the control server asks of the host. Each runs on the UI thread. Show and hide are
// coalesced: a burst of them asks for one window change, to the state the last one set.
struct ControlActions {
    std::function<void()> showWidget;
    std::function<void()> hideWindows;
    std::function<void()> exitApplication;
};

// A tiny HTTP/1.1 endpoint on 127.0.0.1 for other local processes: health, show, hide, status, kill.
// It runs on its own thread and never touches a window itself: window work is queued to the
// object `ui` lives on. Requests that a web browser makes (an Origin header, or a Host that is not
// this loopback address) are refused, so a web page cannot drive it.
// It holds a bounded number of connections at once; a newcomer beyond that takes the place of the
// connection that has waited longest for its request head, so slow clients cannot starve it.
class ControlServer : public QObject {
    Q_OBJECT
public:
    // Room for a burst of 500 local clients, well within a process's usual 1,024 descriptors;
    // 16 KB of head at most each.
    static constexpr int defaultMaxConnections = 512;
    static constexpr int headTimeoutMs = 10000;

    ControlServer(ControlState *state, ControlActions actions, QObject *ui, int maxConnections = defaultMaxConnections);
    ~ControlServer() override;

    // Binds on the server's thread and writes the listening or bind-failure line to standard error.
    // Returns whether it is listening.
    bool start(quint16 port);
    // The bound port (useful with port 0).
    quint16 port() const { return m_port; }

private:
    // A connection whose request head has not come in full yet.
    struct Waiting {
        QTcpSocket *socket;
        QByteArray bytes;
    };
    using WaitingList = std::list<Waiting>; // oldest first

    void listen(quint16 port);
    void accept(QTcpSocket *socket);
    void read(WaitingList::iterator connection);
    // Ends a connection at once, with no answer.
    void drop(QTcpSocket *socket);
    // The connection no longer waits for its head (answered, dropped or gone).
    void stopWaiting(QTcpSocket *socket);
    // The connection is closed or closing.
    void forget(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &response);
    void respond(QTcpSocket *socket, const RequestHead &head);
    // Queues the window change to the state `visible` now holds, unless one is queued already.
    void applyVisibility();
    void post(const std::function<void()> &work);

    ControlState *m_state;
    ControlActions m_actions;
    int m_maxConnections;
    QObject *m_ui;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_listening = false;
    WaitingList m_waiting;
    QSet<QTcpSocket *> m_open; // accepted and not yet closed, answered ones included
    int m_mostOpen = 0;        // since memory was last handed back
    QTimer *m_trimTimer = nullptr;
    // A window change is queued and has not read `visible` yet. Shared with that queued work,
    // which may run after this server is gone.
    std::shared_ptr<std::atomic<bool>> m_visibilityQueued = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zorv
