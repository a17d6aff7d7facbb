#pragma once

#include <QObject>
#include <boost/json.hpp>

#include <functional>

namespace zorv {

// Delivers named events to every window of the process.
class EventHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void emitEvent(const QString &name, const boost::json::value &payload)
    {
        if (beforeEmit)
            beforeEmit();
        emit event(name, payload);
    }

    // Runs before every event goes out: the host builds a page that is still pending, so no event
    // is sent to a window whose page does not exist yet.
    std::function<void()> beforeEmit;

signals:
    void event(const QString &name, const boost::json::value &payload);
};

} // namespace zorv
