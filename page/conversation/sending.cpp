// The chat controller's sending: a message written while the chat is idle goes out at once (echo,
// images, post, reload, run); one written while it is busy waits in the queue with its images and
// is posted when the run ends, or at once with "Send now".

#include "conversationsprovider.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "json.h"
#include "localids.h"

#include <QScopeGuard>

#include <stdexcept>

namespace zorv {

using boost::json::object;

object ConversationsProvider::localHumanEntry(const QString &text, const ImageAttachments &attachments)
{
    boost::json::array artifacts;
    for (const ImageAttachment &attachment : attachments)
        artifacts.push_back(object{{"id", json::fromQString(attachment.id)}, {"direction", "input"}});
    object message{{"id", json::fromQString(m_ids->next(QStringLiteral("local-")))},
                   {"role", "human"},
                   {"content", object{{"text", json::fromQString(text)}}},
                   {"artifacts", std::move(artifacts)},
                   {"metadata", object{}}};
    return object{{"message", std::move(message)}, {"fingerprint", ""}};
}

QCoro::Task<> ConversationsProvider::send(QString text, ImageAttachments attachments)
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || !m_online)
        co_return;
    text = text.trimmed();
    if (text.isEmpty() && attachments.isEmpty())
        co_return;
    if (chat->running()) {
        // The message waits for the run, images and all.
        QueuedItem item;
        item.id = m_ids->next(QStringLiteral("p-"));
        item.text = text;
        item.attachments = attachments;
        chat->pending.push_back(std::move(item));
        changed(chatId);
        // A run the service lost in a restart would hold the queue for good: the check ends it,
        // and its end posts what waits.
        if (chat->run.phase() == ChatRun::Phase::Running)
            syncRunning();
        co_return;
    }
    co_await sendNow(chatId, text, attachments);
}

QCoro::Task<> ConversationsProvider::sendNow(QString chatId, QString text, ImageAttachments attachments)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState *chat = state(chatId);
    if (!chat || !chat->run.beginSending())
        co_return;
    const quint64 serial = chat->run.serial();
    const QString branchAtSend = chat->branchId;
    for (const ImageAttachment &attachment : std::as_const(attachments))
        chat->artifactUrls.insert(attachment.id, attachment.url);
    chat->runError.reset();
    chat->insufficientTokens = false;
    chat->interrupted = false;
    chat->messages.push_back(localHumanEntry(text, attachments));
    changed(chatId);
    emit runningChanged();
    setEditingId({});

    co_await syncRunning();
    if (!self || m_session != session || !runOf(chatId, serial, ChatRun::Phase::Sending))
        co_return;
    std::exception_ptr failure;
    try {
        co_await postMessage(chatId, branchAtSend, text, attachments);
        if (!self || m_session != session)
            co_return;
        co_await reloadMessages(chatId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session)
        co_return;
    chat = runOf(chatId, serial, ChatRun::Phase::Sending);
    if (!chat)
        co_return;
    if (failure) {
        // The echo goes with the reload; the message itself waits in the queue with the reason,
        // ahead of anything written meanwhile, to be tried again.
        QueuedItem unsent;
        unsent.id = m_ids->next(QStringLiteral("p-"));
        unsent.text = text;
        unsent.attachments = attachments;
        unsent.status = QueuedItem::Status::Failed;
        unsent.error = errorDisplayText(failure);
        chat->pending.prepend(std::move(unsent));
        changed(chatId);
        endRun(chatId, std::nullopt, RunOutcome::NotStarted);
        co_return;
    }
    co_await startRun(chatId, chat->branchId);
}

QCoro::Task<> ConversationsProvider::postMessage(QString chatId, std::optional<QString> branch, QString text,
                                                 ImageAttachments attachments)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    // Whether a failed post can be checked against the branch afterwards: the list shows all the
    // service had, and no other post of this page is on its way or landed since it was read. Then
    // a message of the user with this text after the last one known can only be this post, whose
    // answer was lost on the way back.
    std::optional<QString> knownLast;
    bool checkable = false;
    const quint64 started = ++m_postsStarted;
    if (ChatState *chat = state(chatId)) {
        checkable = chat->loaded && chat->loadsApplied == chat->loadsStarted && chat->postsInFlight == 0
            && chat->postsLanded == chat->landedAtLoad;
        for (auto it = chat->messages.crbegin(); it != chat->messages.crend(); ++it) {
            if (!entry::id(*it).startsWith(u"local-")) {
                knownLast = entry::id(*it);
                break;
            }
        }
        ++chat->postsInFlight;
    }
    const auto done = qScopeGuard([self, chatId, session] {
        if (self && self->m_session == session)
            if (ChatState *chat = self->state(chatId))
                chat->postsInFlight = std::max(0, chat->postsInFlight - 1);
    });
    std::exception_ptr failure;
    try {
        QStringList artifactIds;
        QHash<QString, QString> uploaded;
        for (const ImageAttachment &attachment : std::as_const(attachments)) {
            QString data = attachment.url;
            QString mediaType = QStringLiteral("image/jpeg");
            if (data.startsWith(u"data:")) {
                const qsizetype comma = data.indexOf(u',');
                const QString header = data.mid(5, comma < 0 ? -1 : comma - 5);
                const QString type = header.section(u';', 0, 0);
                if (!type.isEmpty())
                    mediaType = type;
                data = comma < 0 ? QString() : data.mid(comma + 1);
            }
            const QString artifactId = co_await m_client->uploadImageArtifact(chatId, data, mediaType);
            if (!self || m_session != session)
                throw std::runtime_error("Signed out.");
            artifactIds.push_back(artifactId);
            uploaded.insert(artifactId, attachment.url);
        }
        if (!uploaded.isEmpty()) {
            if (ChatState *current = state(chatId)) {
                current->artifactUrls.insert(uploaded);
                changed(chatId);
            }
        }
        co_await m_client->postChatMessage(chatId, branch, text, artifactIds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        if (ChatState *chat = state(chatId))
            ++chat->postsLanded;
        co_return;
    }
    if (!checkable || m_postsStarted != started)
        std::rethrow_exception(failure);
    co_await reloadMessages(chatId);
    if (!self || m_session != session)
        std::rethrow_exception(failure);
    const ChatState *chat = state(chatId);
    bool after = !knownLast;
    bool landed = false;
    for (const object &message : chat ? chat->messages : QList<object>()) {
        if (after && entry::role(message) == u"human" && entry::text(message) == text) {
            landed = true;
            break;
        }
        after = after || entry::id(message) == *knownLast;
    }
    if (!landed)
        std::rethrow_exception(failure);
}

QCoro::Task<int> ConversationsProvider::postQueue(QString chatId, quint64 serial)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    int posted = 0;
    // Read again before each post: an item removed, edited, sent now or added meanwhile goes out
    // as it is then, or not at all.
    for (;;) {
        ChatState *chat = runOf(chatId, serial, ChatRun::Phase::Ending);
        if (!chat)
            co_return posted;
        // The queue goes in order: an item that could not be posted holds those behind it.
        QueuedItem *item = nullptr;
        for (QueuedItem &queued : chat->pending) {
            if (queued.status == QueuedItem::Status::Failed)
                break;
            if (queued.status == QueuedItem::Status::Waiting) {
                item = &queued;
                break;
            }
        }
        if (!item)
            co_return posted;
        item->status = QueuedItem::Status::Posting;
        item->editing = false;
        const QString itemId = item->id;
        const QString text = item->text;
        const ImageAttachments attachments = item->attachments;
        const std::optional<QString> branch = chat->branchId;
        changed(chatId);
        std::exception_ptr failure;
        try {
            co_await postMessage(chatId, branch, text, attachments);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_session != session)
            co_return posted;
        chat = state(chatId);
        if (!chat)
            co_return posted;
        if (failure) {
            if (QueuedItem *failed = pendingItem(*chat, itemId)) {
                failed->status = QueuedItem::Status::Failed;
                failed->error = errorDisplayText(failure);
            }
        } else {
            chat->pending.removeIf([&](const QueuedItem &queued) { return queued.id == itemId; });
            ++posted;
        }
        changed(chatId);
    }
}

// ---- The queue --------------------------------------------------------------------------

QueuedItem *ConversationsProvider::pendingItem(ChatState &chat, const QString &itemId)
{
    for (QueuedItem &item : chat.pending) {
        if (item.id == itemId)
            return &item;
    }
    return nullptr;
}

void ConversationsProvider::removePending(const QString &itemId)
{
    ChatState *chat = state(m_activeChatId);
    if (!chat)
        return;
    // One on its way to the service cannot be taken back.
    const auto removed = chat->pending.removeIf([&](const QueuedItem &item) {
        return item.id == itemId && item.status != QueuedItem::Status::Posting;
    });
    if (removed > 0) {
        changed(chat->chatId);
        resumeQueue(chat->chatId);
    }
}

void ConversationsProvider::resumeQueue(const QString &chatId)
{
    ChatState *chat = state(chatId);
    if (!chat || chat->running() || !m_online || chat->pending.isEmpty()
        || chat->pending.front().status != QueuedItem::Status::Waiting)
        return;
    const QueuedItem next = chat->pending.takeFirst();
    changed(chatId);
    sendNow(chatId, next.text, next.attachments);
}

void ConversationsProvider::beginEditPending(const QString &itemId)
{
    ChatState *chat = state(m_activeChatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || item->editing || item->status == QueuedItem::Status::Posting)
        return;
    item->editing = true;
    changed(chat->chatId);
}

void ConversationsProvider::cancelEditPending(const QString &itemId)
{
    ChatState *chat = state(m_activeChatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || !item->editing)
        return;
    item->editing = false;
    changed(chat->chatId);
}

void ConversationsProvider::savePending(const QString &itemId, const QString &text)
{
    ChatState *chat = state(m_activeChatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || item->status == QueuedItem::Status::Posting)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && item->attachments.isEmpty()) {
        removePending(itemId);
        return;
    }
    item->text = trimmed;
    item->editing = false;
    changed(chat->chatId);
}

QCoro::Task<> ConversationsProvider::steerPending(QString itemId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || item->status == QueuedItem::Status::Posting)
        co_return;
    if (!m_online)
        co_return;
    if (!chat->running()) {
        // Nothing runs to take it in: it goes as a message of its own, and is answered.
        const QueuedItem sent = *item;
        chat->pending.removeIf([&](const QueuedItem &queued) { return queued.id == itemId; });
        changed(chatId);
        co_await sendNow(chatId, sent.text, sent.attachments);
        co_return;
    }
    bool steeredPosted = false;
    QueuedItem steered = *item;
    const qsizetype position = chat->pending.indexOf(*item);
    const std::optional<QString> branch = chat->branchId;
    chat->pending.removeAt(position);
    for (const ImageAttachment &attachment : std::as_const(steered.attachments))
        chat->artifactUrls.insert(attachment.id, attachment.url);
    chat->messages.push_back(localHumanEntry(steered.text, steered.attachments));
    changed(chatId);
    std::exception_ptr failure;
    try {
        co_await postMessage(chatId, branch, steered.text, steered.attachments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session)
        co_return;
    co_await reloadMessages(chatId);
    if (!self || m_session != session)
        co_return;
    if (!failure) {
        if (ChatState *steeredInto = state(chatId))
            steeredInto->run.noteSteered();
        steeredPosted = true;
    } else {
        // Back where it was, with the reason, to be tried again.
        if (ChatState *failed = state(chatId)) {
            steered.status = QueuedItem::Status::Failed;
            steered.editing = false;
            steered.error = errorDisplayText(failure);
            failed->pending.insert(std::clamp(position, qsizetype(0), failed->pending.size()), steered);
            changed(chatId);
        }
    }
    if (!steeredPosted)
        co_return;
    // The run it was meant for ended before the post landed: a run of its own answers it.
    const ChatState *after = state(chatId);
    if (after && !after->running() && !after->messages.isEmpty() && entry::role(after->messages.back()) == u"human"
        && m_online && currentAgentAvailable())
        co_await startRun(chatId, after->branchId);
}

QCoro::Task<> ConversationsProvider::retryPending(QString itemId)
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || item->status != QueuedItem::Status::Failed || !m_online)
        co_return;
    if (chat->running()) {
        // It goes with the others when the run ends.
        item->status = QueuedItem::Status::Waiting;
        item->error.clear();
        changed(chatId);
        co_return;
    }
    const QueuedItem retried = *item;
    chat->pending.removeIf([&](const QueuedItem &queued) { return queued.id == itemId; });
    changed(chatId);
    co_await sendNow(chatId, retried.text, retried.attachments);
}

} // namespace zorv
