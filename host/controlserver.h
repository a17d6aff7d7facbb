#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zorv {

struct ControlState;

// The port of the control server from ZORV_FRONTEND_PORT's text: blanks trimmed, an optional "+",
// digits only, at most 65535; anything else gives 19313. 0 lets the system choose.
quint16 parseControlPort(const std::optional<QString> &text);
quint16 controlPortFromEnvironment();

// What the control server asks of the host. Each runs on the UI thread, in request order.
struct ControlActions {
    std::function<void()> showWidget;
    std::function<void()> hideWindows;
    std::function<void()> exitApplication;
};

// A tiny HTTP/1.1 endpoint on 127.0.0.1 for other local processes: health, show, hide, status, kill.
// It runs on its own thread and never touches a window itself: window work is queued to the
// object `ui` lives on. Requests that a web browser makes (an Origin header, or a Host that is not
// this loopback address) are refused, so a web page cannot drive it.
class ControlServer : public QObject {
    Q_OBJECT
public:
    ControlServer(ControlState *state, ControlActions actions, QObject *ui);
    ~ControlServer() override;

    // Binds on the server's thread and writes the listening or bind-failure line to standard error.
    // Returns whether it is listening.
    bool start(quint16 port);
    // The bound port (useful with port 0).
    quint16 port() const { return m_port; }

private:
    void listen(quint16 port);
    void serve(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &target, const QMap<QByteArray, QByteArray> &headers);
    void post(const std::function<void()> &work);

    ControlState *m_state;
    ControlActions m_actions;
    QObject *m_ui;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_listening = false;
};

} // namespace zorv
