/*
 * Moves a chat's run through its phases: each step checks the phase it starts from and returns
 * false, with nothing changed, when it does not fit. A usual round is beginSending, started and
 * beginEnding, then followUp for another run or settle to go idle. The entry functions read single
 * fields of the stored JSON messages.
 */
#include "chatstate.h"

#include "json.h"

namespace zorv {

using boost::json::object;

namespace {

// Serials are unique in the process, so a chat state made again under the same id never matches a
// continuation of the one before it.
quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

void ChatRun::enter(Phase phase, std::optional<QString> runId, bool newRun)
{
    m_phase = phase;
    m_id = std::move(runId);
    m_stopRequested = false;
    if (newRun) {
        m_steered = false;
        m_serial = nextSerial();
    }
}

bool ChatRun::beginSending()
{
    if (m_phase != Phase::Idle)
        return false;
    enter(Phase::Sending, std::nullopt, true);
    return true;
}

bool ChatRun::started(const QString &runId)
{
    if (m_phase != Phase::Sending)
        return false;
    // Does not go through enter, which would clear a stop asked for while sending; the serial also
    // stays that of the sending.
    m_phase = Phase::Running;
    m_id = runId;
    return true;
}

bool ChatRun::adopt(const QString &runId)
{
    if (m_phase != Phase::Idle)
        return false;
    enter(Phase::Running, runId, true);
    return true;
}

bool ChatRun::beginEnding(const std::optional<QString> &runId)
{
    // With an id, only Running under that same id fits; without one, only Sending. A second end
    // for run "a" finds Ending and is refused.
    const bool current = runId ? m_phase == Phase::Running && m_id == runId : m_phase == Phase::Sending;
    if (!current)
        return false;
    m_phase = Phase::Ending;
    // A stop asked for during the run is used up here, so requestStop can be accepted once more
    // while ending.
    m_stopRequested = false;
    return true;
}

bool ChatRun::followUp()
{
    if (m_phase != Phase::Ending)
        return false;
    enter(Phase::Sending, std::nullopt, true);
    return true;
}

bool ChatRun::settle()
{
    if (m_phase != Phase::Ending)
        return false;
    // Not a new run, so the serial stays and enter leaves the steered mark, which is cleared
    // separately.
    enter(Phase::Idle, std::nullopt, false);
    m_steered = false;
    return true;
}

bool ChatRun::requestStop()
{
    if (m_phase == Phase::Idle || m_stopRequested)
        return false;
    m_stopRequested = true;
    return true;
}

namespace entry {

const object *message(const object &entry)
{
    const auto it = entry.find("message");
    return it != entry.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

QString id(const object &entry)
{
    const object *record = message(entry);
    return record ? json::textMember(*record, "id") : QString();
}

QString role(const object &entry)
{
    const object *record = message(entry);
    return record ? json::textMember(*record, "role") : QString();
}

QString text(const object &entry)
{
    const object *record = message(entry);
    if (!record)
        return {};
    const auto content = record->find("content");
    return content != record->end() ? json::textMember(content->value(), "text") : QString();
}

QString fingerprint(const object &entry)
{
    return json::textMember(entry, "fingerprint");
}

qsizetype indexOf(const QList<object> &entries, const QString &messageId)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An entry without a message reads as an empty id, so an empty messageId would match it.
        if (id(entries[i]) == messageId)
            return i;
    }
    return -1;
}

} // namespace entry

} // namespace zorv
