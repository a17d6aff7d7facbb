#pragma once

#include <QByteArrayView>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace zorv {

// One text frame of a run's event stream, read. A frame that is not JSON carries no event and is
// ignored; any JSON value is an event, handed on as it is.
struct RunFrame {
    std::optional<boost::json::value> event;
    // The event's `seq` when it is a whole number a resume point can hold.
    std::optional<qint64> seq;
    // The event's type when it ends the run, else empty.
    QString terminalType;
};

RunFrame decodeRunFrame(QByteArrayView frame);

// Whether an event of this type ends its run.
bool isTerminalRunEvent(const QString &eventType);

} // namespace zorv
