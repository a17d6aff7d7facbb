#pragma once

#include <QObject>
#include <boost/json.hpp>

#include <functional>

namespace zorv {

class HostBridge;

// The events a page hears: host events from every window, plus the in-window events it
// dispatches to itself, so listeners behave the same inside and outside the host.
class PageEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const boost::json::value &payload)>;

    // Stops the listener it was returned for; stopping twice is harmless.
    class Subscription {
    public:
        Subscription() = default;
        explicit Subscription(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
        void stop() { QObject::disconnect(m_connection); }

    private:
        QMetaObject::Connection m_connection;
    };

    explicit PageEvents(HostBridge *host, QObject *parent = nullptr);

    // Handler runs on every event of that name until the subscription stops or context dies.
    Subscription listen(const QString &name, QObject *context, Handler handler);

    // To every window through the host; outside the host nothing happens.
    void emitToAll(const QString &name, const boost::json::value &payload = nullptr);
    // To every window and, as an in-window event, to this page.
    void emitAlsoInWindow(const QString &name, const boost::json::value &payload = nullptr);
    // To this page only.
    void dispatchInWindow(const QString &name, const boost::json::value &payload = nullptr);

signals:
    void delivered(const QString &name, const boost::json::value &payload);

private:
    HostBridge *m_host;
};

} // namespace zorv
