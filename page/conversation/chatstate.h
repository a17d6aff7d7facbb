#pragma once

#include "imageattachment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <boost/json.hpp>

#include <optional>

namespace zorv {

// A message written while the chat was busy, posted when its run ends. It keeps its images, and
// a post that fails leaves it in the queue with the reason, to be tried again.
struct QueuedItem {
    enum class Status { Waiting, Posting, Failed };

    QString id;
    QString text;
    bool editing = false;
    ImageAttachments attachments;
    Status status = Status::Waiting;
    QString error; // Failed: why the post did not go through

    bool operator==(const QueuedItem &) const = default;
};

// Where a chat's run stands. A chat is busy from the local echo of the message that asks for a
// run until that run has ended and what was queued meanwhile has been posted, or until the message
// could not be sent. Every change goes through these functions; nothing else decides whether a
// chat is running, and an event, an end or a continuation that belongs to another run than the
// current one is recognised here and ignored.
class ChatRun {
public:
    enum class Phase {
        Idle,    // nothing under way: a new message is sent at once
        Sending, // the message is being posted and its run started; no run id yet
        Running, // the service runs `id()`; its stream is open
        Ending,  // the run is over; the branch reloads and the queue is posted
    };

    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase != Phase::Idle; }
    // The service's run, while running or ending.
    const std::optional<QString> &id() const { return m_id; }
    // Whether `runId` is the run the chat is following now.
    bool follows(const QString &runId) const { return m_phase == Phase::Running && m_id == runId; }
    bool stopRequested() const { return m_stopRequested; }
    // Changes at each new sending, follow-up or adopted run: a continuation that saw another
    // serial stops.
    quint64 serial() const { return m_serial; }

    // Idle → Sending. False when the chat is busy.
    bool beginSending();
    // Sending → Running with the run the service started.
    bool started(const QString &runId);
    // Idle → Running: a run found on the service that the page follows again.
    bool adopt(const QString &runId);
    // Running → Ending for the run followed now (its end, or the service no longer has it), or
    // Sending → Ending when the message could not be sent or its run not started (no run id).
    // False for anything else: an end reported twice, or by a stream of an earlier run.
    bool beginEnding(const std::optional<QString> &runId);
    // Ending → Sending: a run answers what the ending run left for the agent.
    bool followUp();
    // Ending → Idle.
    bool settle();
    // Stop asked for while sending, running or ending (then no run follows); cleared when the stop
    // could not be sent.
    bool requestStop();
    void stopFailed() { m_stopRequested = false; }
    // A queued message was sent with "Send now" while this run went on: it waits for an answer
    // even if the run is stopped.
    void noteSteered() { m_steered = busy(); }
    bool steered() const { return m_steered; }

private:
    // Into `phase` with `runId`, no stop asked for; a new run also gets a serial of its own.
    void enter(Phase phase, std::optional<QString> runId, bool newRun);

    Phase m_phase = Phase::Idle;
    std::optional<QString> m_id;
    bool m_stopRequested = false;
    bool m_steered = false;
    quint64 m_serial = 0;
};

// Everything the page knows of one opened chat. Message entries are kept as the service sent
// them ({message, fingerprint}); entries echoed locally have an empty fingerprint.
struct ChatState {
    QString chatId;
    QString title = QStringLiteral("Untitled");
    QString branchId = QStringLiteral("main");
    QList<boost::json::object> messages;
    bool loaded = false;
    ChatRun run;
    qint64 lastSeq = 0;
    std::optional<QString> runError;
    // The last run was lost by the service (it restarted) before its end: its answer stops short.
    bool interrupted = false;
    // The last message of each run that failed: the thread keeps saying so there after the run
    // error itself has gone with the next message.
    QSet<QString> failedRunEnds;
    bool insufficientTokens = false;
    bool branching = false;
    QList<QueuedItem> pending;
    QSet<QString> liveIds;
    QSet<QString> streamingIds;
    bool temporary = false;
    std::optional<boost::json::value> tree;
    QHash<QString, QString> artifactUrls;
    bool titleRequested = false;
    // Loads of the message list started, and the newest one applied: a reply that comes back
    // after a newer one does not overwrite it.
    quint64 loadsStarted = 0;
    quint64 loadsApplied = 0;
    // Posts of the user's messages on their way, and those that landed, with how many had landed
    // when the list applied last was asked for: a list read before a post landed does not show it.
    int postsInFlight = 0;
    quint64 postsLanded = 0;
    quint64 landedAtLoad = 0;

    // A run is under way (sending, running or ending).
    bool running() const { return run.busy(); }
};

// Reading a message entry.
namespace entry {
const boost::json::object *message(const boost::json::object &entry);
QString id(const boost::json::object &entry);
QString role(const boost::json::object &entry);
QString text(const boost::json::object &entry);
QString fingerprint(const boost::json::object &entry);
// The index of the entry with that message id, or -1.
qsizetype indexOf(const QList<boost::json::object> &entries, const QString &id);
} // namespace entry

} // namespace zorv
