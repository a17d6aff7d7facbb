/*
 * Reads one event frame into what a stream needs to resume and to know that its run is over. Every
 * check that fails leaves its field unset and keeps the event.
 */
#include "runframe.h"

#include "json.h"

#include <cmath>
#include <limits>

namespace zorv {

bool isTerminalRunEvent(const QString &eventType)
{
    return eventType == u"run.completed" || eventType == u"run.failed" || eventType == u"run.stopped" ||
           eventType == u"run.unsufficient_tokens";
}

RunFrame decodeRunFrame(QByteArrayView frame)
{
    RunFrame decoded;
    decoded.event = json::parse(frame);
    // A JSON value such as 5 or an array returns here with its event set, but without sequence
    // number or terminal type.
    if (!decoded.event || !decoded.event->is_object())
        return decoded;
    const auto &event = decoded.event->get_object();
    if (const auto *seq = event.if_contains("seq"); seq && seq->is_number()) {
        // A number past what a resume point holds (1e300) cannot be a sequence number: converting
        // it would be undefined.
        const double number = seq->to_number<double>();
        // The limits sit just inside the qint64 range, which ends near 9.223e18.
        if (std::isfinite(number) && number >= -9.2e18 && number <= 9.2e18)
            decoded.seq = qint64(number);
    }
    if (const auto *type = event.if_contains("event_type"); type && type->is_string()) {
        const QString eventType = json::toQString(type->get_string());
        if (isTerminalRunEvent(eventType))
            decoded.terminalType = eventType;
    }
    return decoded;
}

} // namespace zorv
