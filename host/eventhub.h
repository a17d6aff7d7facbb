#pragma once

#include <QObject>
#include <boost/json.hpp>

namespace zorv {

// Delivers named events to every window of the process.
class EventHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void emitEvent(const QString &name, const boost::json::value &payload) { emit event(name, payload); }

signals:
    void event(const QString &name, const boost::json::value &payload);
};

} // namespace zorv
