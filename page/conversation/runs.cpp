// The chat controller's runs: starting one, following its stream, stopping it, its end, and the
// check against the service's list of runs. Each chat's run goes through the phases of ChatRun;
// an event, an end or a continuation that belongs to another run than the chat's current one
// changes nothing.

#include "conversationsprovider.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "apierror.h"
#include "authprovider.h"
#include "json.h"
#include "runstream.h"
#include "streamtextstore.h"

#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>

namespace zorv {

using boost::json::object;
using boost::json::value;

namespace {

QString eventReasonText(const value &event)
{
    const value *reason = json::member(event, "event_reason");
    const value *metadata = reason ? json::member(*reason, "metadata") : nullptr;
    const value *error = metadata ? json::member(*metadata, "error") : nullptr;
    if (!error || error->is_null() || (error->is_string() && error->get_string().empty()))
        return QStringLiteral("Run failed.");
    if (error->is_string())
        return json::toQString(error->get_string());
    return json::serialize(*error);
}

bool isSignedInRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        return apiError.status() == 400 && apiError.detail().contains(u"signed in", Qt::CaseInsensitive);
    } catch (...) {
    }
    return false;
}

} // namespace

ChatState *ConversationsProvider::runOf(const QString &chatId, quint64 serial, ChatRun::Phase phase)
{
    ChatState *chat = state(chatId);
    return chat && chat->run.serial() == serial && chat->run.phase() == phase ? chat : nullptr;
}

QCoro::Task<> ConversationsProvider::startRun(QString chatId, QString branchId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState *chat = state(chatId);
    if (!chat)
        co_return;
    if (chat->run.beginSending()) {
        changed(chatId);
        emit runningChanged();
    } else if (chat->run.phase() != ChatRun::Phase::Sending) {
        co_return;
    }
    const quint64 serial = chat->run.serial();
    if (chat->run.stopRequested()) {
        // Stopped before the run began: the message stays posted and nothing answers it.
        endRun(chatId, std::nullopt, RunOutcome::NotStarted, false);
        co_return;
    }
    QString agentId;
    if (!currentAgentAvailable(&agentId)) {
        chat->runError = QStringLiteral("No available agent selected.");
        changed(chatId);
        endRun(chatId, std::nullopt, RunOutcome::NotStarted, false);
        co_return;
    }
    QString runId;
    std::exception_ptr failure;
    try {
        runId = co_await m_client->startRun(chatId, branchId, agentId);
        if (runId.trimmed().isEmpty())
            throw std::runtime_error("The service did not start the run.");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session)
        co_return;
    if (failure) {
        if (isSignedInRefusal(failure) && m_auth)
            m_auth->refresh();
        if ((chat = runOf(chatId, serial, ChatRun::Phase::Sending))) {
            chat->runError = errorDisplayText(failure);
            changed(chatId);
            endRun(chatId, std::nullopt, RunOutcome::NotStarted, false);
        }
        co_return;
    }
    chat = runOf(chatId, serial, ChatRun::Phase::Sending);
    if (!chat)
        co_return; // the chat was dropped meanwhile; the run goes on on the service
    chat->run.started(runId);
    m_seqMemory.insert(chatId, 0);
    chat->runError.reset();
    chat->interrupted = false;
    chat->lastSeq = 0;
    chat->branchId = branchId;
    openStream(chatId, runId, 0);
    changed(chatId);
    if (chat->run.stopRequested())
        co_await postStop(chatId, serial, runId); // asked for while the run was being started
}

QCoro::Task<> ConversationsProvider::stop()
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || !chat->run.requestStop())
        co_return;
    changed(chatId);
    // While sending there is no run to stop yet: the run start sees the request.
    if (chat->run.phase() == ChatRun::Phase::Running && chat->run.id())
        co_await postStop(chatId, chat->run.serial(), *chat->run.id());
}

QCoro::Task<> ConversationsProvider::postStop(QString chatId, quint64 serial, QString runId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    try {
        co_await m_client->stopRun(runId);
    } catch (...) {
        if (!self || m_session != session)
            co_return;
        if (ChatState *failed = runOf(chatId, serial, ChatRun::Phase::Running)) {
            failed->run.stopFailed();
            changed(chatId);
        }
    }
}

// ---- The stream -------------------------------------------------------------------------

void ConversationsProvider::openStream(const QString &chatId, const QString &runId, qint64 since)
{
    closeStream(runId);
    auto *stream = new RunStream(
        m_client->webSocketBase(), runId, since,
        [this, chatId, runId](const value &event) { handleEvent(chatId, runId, event); },
        [this, chatId, runId](const RunEnd &end) { streamEnded(chatId, runId, end.terminalType); }, this);
    connect(stream, &RunStream::reconnecting, this,
            [this, chatId, runId](int attempts) { streamReconnecting(chatId, runId, attempts); });
    m_streams.insert(runId, stream);
}

void ConversationsProvider::closeStream(const QString &runId)
{
    m_missingRuns.remove(runId);
    m_framesSeen.remove(runId);
    const QPointer<RunStream> stream = m_streams.take(runId);
    if (stream) {
        stream->close();
        // It may be the one calling us.
        stream->deleteLater();
    }
}

void ConversationsProvider::streamReconnecting(const QString &chatId, const QString &runId, int attempts)
{
    // A stream that keeps failing may follow a run the service no longer has (it restarted): the
    // check ends such a run instead of retrying for good.
    const ChatState *chat = this->chat(chatId);
    if (!chat || !chat->run.follows(runId))
        return;
    if (const auto missing = m_missingRuns.constFind(runId); missing != m_missingRuns.cend()) {
        // Not listed, and the connection after that failed as well: the service has lost it.
        if (*missing == chat->run.serial()) {
            endRun(chatId, runId, RunOutcome::Lost);
            return;
        }
        m_missingRuns.erase(missing); // noted for an earlier following of the run
    }
    if (attempts >= 2 && m_syncing == 0)
        syncRunning();
}

void ConversationsProvider::handleEvent(const QString &chatId, const QString &runId, const value &event)
{
    ChatState *current = state(chatId);
    if (!current || !current->run.follows(runId))
        return;
    m_missingRuns.remove(runId); // it is delivering: not lost
    ++m_framesSeen[runId];
    const QString type = json::textMember(event, "event_type");
    const bool chunk = type == u"message.chunk";
    if (const value *seq = json::member(event, "seq"); seq && seq->is_number()) {
        const qint64 number = qint64(seq->to_number<double>());
        const qint64 highest = std::max(m_seqMemory.value(chatId, 0), number);
        m_seqMemory.insert(chatId, highest);
        // A chunk changes nothing of the chat's state, not even its lastSeq.
        if (!chunk && current->lastSeq != highest) {
            current->lastSeq = highest;
            if (type != u"message.created" && type != u"message.updated" && type != u"run.failed"
                && type != u"run.unsufficient_tokens")
                changed(chatId);
        }
    }
    if (type == u"message.created" || chunk || type == u"message.updated") {
        handleMessageEvent(chatId, type, event);
    } else if (type == u"run.sync_required") {
        reloadMessages(chatId);
    } else if (type == u"run.failed") {
        current->runError = eventReasonText(event);
        changed(chatId);
    } else if (type == u"run.unsufficient_tokens") {
        current->insufficientTokens = true;
        current->run.stopFailed(); // no stop is under way any more
        changed(chatId);
    }
}

bool ConversationsProvider::finishStreaming(ChatState &chat, const QString &keep)
{
    bool wrote = false;
    for (auto it = m_buffer.begin(); it != m_buffer.end();) {
        if (it->chatId != chat.chatId || it.key() == keep) {
            ++it;
            continue;
        }
        const qsizetype at = entry::indexOf(chat.messages, it.key());
        if (at >= 0)
            chat.messages[at] = std::move(it->entry);
        else
            chat.messages.push_back(std::move(it->entry));
        m_present.remove(it.key());
        if (m_store)
            m_store->remove(it.key());
        it = m_buffer.erase(it);
        wrote = true;
    }
    return wrote;
}

void ConversationsProvider::handleMessageEvent(const QString &chatId, const QString &type, const value &event)
{
    const value *data = json::member(event, "data");
    if (!data || !data->is_object())
        return;
    const object &received = data->get_object();
    const QString messageId = entry::id(received);
    const bool chunk = type == u"message.chunk";
    const bool streamingChunk = chunk && entry::role(received) == u"ai";
    if (streamingChunk) {
        m_buffer.insert(messageId, {chatId, received});
        if (m_store)
            m_store->put(messageId, entry::text(received));
        if (m_present.contains(messageId))
            return; // the typewriter follows the text through the store
        m_present.insert(messageId);
    }
    ChatState *chat = state(chatId);
    if (!chat)
        return;
    const bool wasListed = entry::indexOf(chat->messages, messageId) >= 0;
    finishStreaming(*chat, streamingChunk ? messageId : QString());
    chat->streamingIds = streamingChunk ? QSet<QString>{messageId} : QSet<QString>{};
    const qsizetype at = entry::indexOf(chat->messages, messageId);
    if (at >= 0)
        chat->messages[at] = received;
    else
        chat->messages.push_back(received);
    if (!chunk && entry::role(received) == u"ai" && !wasListed)
        chat->liveIds.insert(messageId);
    changed(chatId);

    if (chunk)
        return;
    // A branch the page holds differently from the service is read again.
    QStringList fingerprints;
    fingerprints.reserve(chat->messages.size());
    for (const object &item : std::as_const(chat->messages))
        fingerprints.push_back(entry::fingerprint(item));
    const QString expected = json::textMember(event, "branch_fingerprint");
    if (expected.isEmpty() || RunStream::branchFingerprint(fingerprints) != expected)
        reloadMessages(chatId);
}

// ---- The end ----------------------------------------------------------------------------

void ConversationsProvider::streamEnded(const QString &chatId, const QString &runId, const QString &terminalType)
{
    RunOutcome outcome = RunOutcome::Completed;
    if (terminalType == u"run.failed" || terminalType == u"run.unsufficient_tokens")
        outcome = RunOutcome::Failed;
    else if (terminalType == u"run.stopped")
        outcome = RunOutcome::Stopped;
    if (!endRun(chatId, runId, outcome))
        closeStream(runId); // a stream of a run the chat no longer follows
}

bool ConversationsProvider::endRun(const QString &chatId, const std::optional<QString> &runId, RunOutcome outcome,
                                   bool reload)
{
    ChatState *chat = state(chatId);
    if (!chat || !chat->run.beginEnding(runId))
        return false;
    if (runId)
        closeStream(*runId);
    finishStreaming(*chat);
    // A run that failed, or was lost with the service, stays marked where it stopped after its
    // notice has gone: the half answer never reads as a whole one.
    const bool cutShort = (outcome == RunOutcome::Failed && chat->runError) || outcome == RunOutcome::Lost;
    if (cutShort && !chat->messages.isEmpty())
        chat->failedRunEnds.insert(entry::id(chat->messages.back()));
    chat->liveIds.clear();
    chat->streamingIds.clear();
    changed(chatId);
    finishRun(chatId, chat->run.serial(), outcome, reload);
    return true;
}

QCoro::Task<> ConversationsProvider::finishRun(QString chatId, quint64 serial, RunOutcome outcome, bool reload)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    const auto ending = [&]() -> ChatState * {
        return self && m_session == session ? runOf(chatId, serial, ChatRun::Phase::Ending) : nullptr;
    };
    if (reload) {
        co_await reloadMessages(chatId);
        if (!ending())
            co_return;
    }
    // What was queued goes out, also what is queued while the branch reloads after a post.
    int posted = 0;
    for (;;) {
        const int now = co_await postQueue(chatId, serial);
        if (!ending())
            co_return;
        if (now == 0)
            break;
        posted += now;
        co_await reloadMessages(chatId);
        if (!ending())
            co_return;
    }
    if (outcome != RunOutcome::NotStarted || posted > 0) {
        generateTitle(chatId);
        reloadTree(chatId);
    }
    ChatState *chat = ending();
    if (!chat)
        co_return;
    // A completed run is followed by one that answers the user's last message; after a stop, a
    // lost run or a failed start only what was queued and posted (at the end or with "Send now")
    // is answered; a failed run never.
    bool answer = false;
    switch (outcome) {
    case RunOutcome::Completed:
        answer = true;
        break;
    case RunOutcome::Failed:
        answer = false;
        break;
    case RunOutcome::Stopped:
    case RunOutcome::Lost:
    case RunOutcome::NotStarted:
        answer = posted > 0 || chat->run.steered();
        break;
    }
    // A stop pressed while the run was ending holds back the run that would follow.
    if (chat->run.stopRequested())
        answer = false;
    const bool endsWithHuman = !chat->messages.isEmpty() && entry::role(chat->messages.back()) == u"human";
    if (answer && endsWithHuman && m_online && currentAgentAvailable()) {
        chat->run.followUp();
        changed(chatId);
        co_await startRun(chatId, chat->branchId);
        co_return;
    }
    chat->run.settle();
    chat->interrupted = outcome == RunOutcome::Lost;
    changed(chatId);
    emit runningChanged();
    if (outcome != RunOutcome::NotStarted) {
        ++m_finishedTick;
        emit finishedTickChanged();
    }
}

QCoro::Task<> ConversationsProvider::syncRunning()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ++m_syncing;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_syncing;
    });
    try {
        co_await m_client->cloudStatus();
    } catch (const ApiError &error) {
        if (error.status() == 401 && self && m_auth)
            m_auth->refresh();
    } catch (...) {
    }
    if (!self || m_session != session)
        co_return;
    // Only runs that were running before the list was asked for can be missing from it: one that
    // started meanwhile is not in it yet.
    struct Followed {
        QString chatId;
        QString runId;
        quint64 serial;
    };
    QList<Followed> followed;
    for (const auto &[id, chat] : m_chats) {
        if (chat->run.phase() == ChatRun::Phase::Running && chat->run.id())
            followed.push_back({id, *chat->run.id(), chat->run.serial()});
    }
    try {
        const value runs = co_await m_client->runs();
        if (!self || m_session != session || !runs.is_object())
            co_return;
        const auto &listed = runs.get_object();
        for (const Followed &run : std::as_const(followed)) {
            if (listed.contains(json::fromQString(run.runId)) || !runOf(run.chatId, run.serial, ChatRun::Phase::Running))
                continue;
            const QPointer<RunStream> stream = m_streams.value(run.runId);
            if (stream && stream->isConnected()) {
                // A run that has just ended on the service is no longer listed, while its last
                // events are still on their way over a healthy stream: they get a moment first.
                const qint64 framesBefore = m_framesSeen.value(run.runId);
                QTimer::singleShot(LostRunGraceMs, this, [this, run, session, framesBefore] {
                    if (m_session != session || !runOf(run.chatId, run.serial, ChatRun::Phase::Running)
                        || m_framesSeen.value(run.runId) != framesBefore)
                        return; // it delivered meanwhile: alive, or its end is on its way
                    const QPointer<RunStream> grace = m_streams.value(run.runId);
                    if (grace && grace->isConnected())
                        endRun(run.chatId, run.runId, RunOutcome::Lost);
                    else
                        m_missingRuns.insert(run.runId, run.serial);
                });
                continue;
            }
            // Its stream is down: the run may have ended meanwhile, and the next connection would
            // replay its end. Only if that connection fails too is it lost.
            m_missingRuns.insert(run.runId, run.serial);
        }
    } catch (...) {
    }
}

} // namespace zorv
