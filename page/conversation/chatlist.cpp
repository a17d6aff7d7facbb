// The chat controller's chat list: the history, opening, creating and deleting chats, the
// temporary chat, the clean-up of chats never used, and their titles.

#include "conversationsprovider.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "json.h"
#include "preferences.h"
#include "runstream.h"
#include "streamtextstore.h"

#include <functional>

namespace zorv {

using boost::json::object;
using boost::json::value;

namespace {

constexpr auto temporaryIdsKey = "chat.temporaryIds";

// A chat's metadata, or nothing when it cannot be read.
QCoro::Task<std::optional<value>> metadataOf(QPointer<AgentServiceClient> client, QString chatId)
{
    try {
        if (client)
            co_return co_await client->chatMetadata(chatId);
    } catch (...) {
    }
    co_return std::nullopt;
}

// The metadata of many chats, in their order; nothing when `abandoned` says so before it is done.
// Only `window` requests are out at any time: a long history read all at once would keep the UI
// thread busy with thousands of replies in one go.
QCoro::Task<std::optional<QList<std::optional<value>>>> metadataOfAll(QPointer<AgentServiceClient> client,
                                                                      QStringList chatIds, qsizetype window,
                                                                      std::function<bool()> abandoned)
{
    std::vector<QCoro::Task<std::optional<value>>> requests;
    requests.reserve(size_t(chatIds.size()));
    for (qsizetype i = 0; i < std::min(window, chatIds.size()); ++i)
        requests.push_back(metadataOf(client, chatIds[i]));
    QList<std::optional<value>> replies;
    replies.reserve(chatIds.size());
    bool stopped = false;
    for (qsizetype i = 0; i < qsizetype(requests.size()); ++i) {
        replies.push_back(co_await std::move(requests[size_t(i)]));
        stopped = stopped || (abandoned && abandoned());
        if (!stopped && i + window < chatIds.size())
            requests.push_back(metadataOf(client, chatIds[i + window]));
    }
    if (stopped)
        co_return std::nullopt;
    co_return replies;
}

bool untitledTitle(const QString &title)
{
    return title.isEmpty() || title == u"Untitled";
}

// Whether any branch of a chat's tree holds a message; nothing when that cannot be told.
std::optional<bool> holdsMessages(const value &tree)
{
    const value *branches = json::member(tree, "branches");
    if (!branches || !branches->is_object())
        return std::nullopt;
    for (const auto &branch : branches->get_object()) {
        const value *messages = json::member(branch.value(), "messages");
        if (messages && messages->is_array() && !messages->get_array().empty())
            return true;
    }
    return false;
}

} // namespace

QList<HistoryEntry> ConversationsProvider::displayHistory() const
{
    const QString temporary = temporaryChatId();
    QList<HistoryEntry> untitled;
    QList<HistoryEntry> titled;
    for (const HistoryEntry &entry : m_history) {
        if ((!temporary.isEmpty() && entry.chatId == temporary) || m_leftoverTemporary.contains(entry.chatId))
            continue;
        (entry.untitled() ? untitled : titled).push_back(entry);
    }
    return untitled + titled;
}

QCoro::Task<> ConversationsProvider::reloadHistory()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    const quint64 reload = ++m_historyStarted;
    QStringList ids;
    try {
        ids = co_await m_client->chatIds();
    } catch (...) {
        co_return; // the list stays as it was
    }
    if (!self || m_session != session)
        co_return;
    // A newer reload that has its list makes this one pointless: it stops asking for titles.
    m_historyListed = std::max(m_historyListed, reload);
    // Newest first; an id listed twice counts once.
    QStringList newestFirst;
    QSet<QString> seen;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        if (!it->isEmpty() && !seen.contains(*it)) {
            seen.insert(*it);
            newestFirst << *it;
        }
    }
    // The titles, several at a time.
    const auto superseded = [self, reload] { return !self || self->m_historyListed > reload; };
    const auto titles = co_await metadataOfAll(m_client, newestFirst, 12, superseded);
    if (!self || m_session != session || !titles)
        co_return;
    const QList<std::optional<value>> &metadata = *titles;
    QList<HistoryEntry> history;
    history.reserve(newestFirst.size());
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        if (m_deletedAt.value(newestFirst[i], 0) >= reload)
            continue;
        const value *title = metadata[i] ? json::member(*metadata[i], "title") : nullptr;
        history.push_back({newestFirst[i], title && title->is_string() ? json::toQString(title->get_string())
                                                                      : QStringLiteral("Untitled")});
    }
    // A reload that started earlier and ended later does not undo a newer one.
    if (reload < m_historyApplied)
        co_return;
    m_historyApplied = reload;
    if (history == m_history)
        co_return;
    m_history = std::move(history);
    emit historyChanged();
}

QCoro::Task<> ConversationsProvider::openChat(QString chatId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    if (chatId.isEmpty())
        co_return;
    setActiveChat(chatId);
    setEditingId({});
    setNewChatFailed(false);
    const ChatState *known = chat(chatId);
    if (!known || !known->loaded) {
        co_await loadChat(chatId);
        if (!self || m_session != session)
            co_return;
    }
    reloadTree(chatId);
    syncRunning();
}

QCoro::Task<QString> ConversationsProvider::newChat()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    co_await removeTemporaryChats();
    if (!self || m_session != session)
        co_return QString();
    QString chatId;
    try {
        chatId = co_await m_client->newChat();
    } catch (...) {
        if (self && m_session == session)
            setNewChatFailed(true);
        co_return QString();
    }
    if (!self || m_session != session)
        co_return QString();
    if (chatId.isEmpty()) {
        setNewChatFailed(true);
        co_return QString();
    }
    // The service may hand back a chat the page already holds: it starts empty again.
    if (ChatState *existing = state(chatId)) {
        existing->messages.clear();
        existing->pending.clear();
        existing->liveIds.clear();
        existing->streamingIds.clear();
        existing->runError.reset();
        existing->interrupted = false;
        existing->insufficientTokens = false;
        existing->branching = false;
        changed(chatId);
    }
    const bool loaded = co_await loadChat(chatId);
    if (!self || m_session != session)
        co_return QString();
    if (!loaded) {
        setNewChatFailed(true);
        co_return QString();
    }
    setActiveChat(chatId);
    setEditingId({});
    setNewChatFailed(false);
    reloadTree(chatId);
    reloadHistory();
    cleanUpUntitled(chatId);
    co_return chatId;
}

QCoro::Task<> ConversationsProvider::newTemporaryChat()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    co_await removeTemporaryChats();
    if (!self || m_session != session)
        co_return;
    QString chatId;
    try {
        chatId = co_await m_client->newChat();
    } catch (...) {
        co_return;
    }
    if (!self || m_session != session || chatId.isEmpty())
        co_return;
    // Known as temporary from the start, so a chat whose load fails is still removed later.
    ensureChat(chatId).temporary = true;
    storeTemporaryIds(QStringList(m_leftoverTemporary.cbegin(), m_leftoverTemporary.cend()) << chatId);
    emit historyChanged();
    const bool loaded = co_await loadChat(chatId);
    if (!self || m_session != session || !loaded)
        co_return;
    ChatState *chat = state(chatId);
    if (!chat)
        co_return;
    chat->temporary = true;
    setActiveChat(chatId);
    setEditingId({});
    reloadTree(chatId);
}

QStringList ConversationsProvider::storedTemporaryIds()
{
    QStringList ids;
    const std::optional<value> stored = m_preferences ? m_preferences->get(QString::fromLatin1(temporaryIdsKey))
                                                      : std::nullopt;
    if (stored && stored->is_array()) {
        for (const value &id : stored->get_array()) {
            if (id.is_string() && !id.get_string().empty())
                ids << json::toQString(id.get_string());
        }
    }
    return ids;
}

void ConversationsProvider::storeTemporaryIds(const QStringList &ids)
{
    if (!m_preferences)
        return;
    boost::json::array list;
    for (const QString &id : ids)
        list.push_back(json::fromQString(id));
    m_preferences->set(QString::fromLatin1(temporaryIdsKey), std::move(list));
}

void ConversationsProvider::forgetRun(ChatState &chat)
{
    if (chat.run.id())
        closeStream(*chat.run.id());
    for (auto it = m_buffer.begin(); it != m_buffer.end();) {
        if (it->chatId != chat.chatId) {
            ++it;
            continue;
        }
        m_present.remove(it.key());
        if (m_store)
            m_store->remove(it.key());
        it = m_buffer.erase(it);
    }
    m_seqMemory.remove(chat.chatId);
}

void ConversationsProvider::dropChats(const QStringList &chatIds)
{
    bool wasRunning = false;
    for (const QString &chatId : chatIds) {
        m_deletedAt.insert(chatId, m_historyStarted);
        if (ChatState *chat = state(chatId)) {
            wasRunning |= chat->running();
            forgetRun(*chat);
            m_chats.erase(chatId);
        }
        m_history.removeIf([&](const HistoryEntry &entry) { return entry.chatId == chatId; });
    }
    if (chatIds.contains(m_activeChatId)) {
        setEditingId({});
        setActiveChat({});
    }
    if (wasRunning)
        emit runningChanged();
    emit historyChanged();
}

QCoro::Task<> ConversationsProvider::removeTemporaryChats()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    QStringList ids;
    for (const auto &[id, chat] : m_chats) {
        if (chat->temporary)
            ids << id;
    }
    for (const QString &id : storedTemporaryIds()) {
        if (!ids.contains(id))
            ids << id;
    }
    if (ids.isEmpty())
        co_return;
    QStringList undeleted;
    for (const QString &chatId : std::as_const(ids)) {
        // The stream closes; the run itself goes on on the service.
        if (ChatState *chat = state(chatId); chat && chat->run.id())
            closeStream(*chat->run.id());
        try {
            co_await m_client->deleteChat(chatId);
        } catch (const ApiError &error) {
            // Gone already is as good as deleted; anything else is tried again next time.
            if (error.status() != 404)
                undeleted << chatId;
        } catch (...) {
            undeleted << chatId;
        }
        if (!self || m_session != session)
            co_return;
    }
    m_leftoverTemporary = QSet<QString>(undeleted.cbegin(), undeleted.cend());
    dropChats(ids);
    // A temporary chat made while this removal went on stays stored.
    QStringList stored = undeleted;
    for (const auto &[id, chat] : m_chats) {
        if (chat->temporary && !stored.contains(id))
            stored << id;
    }
    storeTemporaryIds(stored);
}

QCoro::Task<> ConversationsProvider::deleteChat(QString chatId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    if (chatId.isEmpty())
        co_return;
    // The stream closes and the chat's streaming text is forgotten; the run is not stopped.
    if (ChatState *chat = state(chatId))
        forgetRun(*chat);
    try {
        co_await m_client->deleteChat(chatId);
    } catch (...) {
    }
    if (!self || m_session != session)
        co_return;
    const bool wasActive = m_activeChatId == chatId;
    dropChats({chatId});
    m_leftoverTemporary.remove(chatId);
    const QStringList stored = storedTemporaryIds();
    if (stored.contains(chatId)) {
        QStringList kept = stored;
        kept.removeAll(chatId);
        storeTemporaryIds(kept);
    }
    if (wasActive)
        co_await newChat();
}

QCoro::Task<> ConversationsProvider::cleanUpUntitled(QString keep)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    QStringList ids;
    try {
        ids = co_await m_client->chatIds();
    } catch (...) {
        co_return;
    }
    if (!self || m_session != session)
        co_return;
    ids.removeDuplicates();
    // Read again before each deletion: a chat may have started running, become the temporary one
    // or been opened meanwhile.
    const auto protectedChat = [this, &keep](const QString &chatId) {
        const ChatState *known = chat(chatId);
        return chatId == keep || chatId == m_activeChatId || (known && (known->temporary || known->running()));
    };
    // The titles, several at a time.
    QStringList candidates;
    for (const QString &chatId : std::as_const(ids)) {
        if (!protectedChat(chatId))
            candidates << chatId;
    }
    // Fewer at a time than a history reload: the list the user sees goes first.
    const auto replies = co_await metadataOfAll(m_client, candidates, 4, {});
    const QList<std::optional<value>> &titles = *replies;
    QStringList untitled;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (titles[i] && untitledTitle(json::textMember(*titles[i], "title")))
            untitled << candidates[i];
    }
    if (!self || m_session != session)
        co_return;
    QStringList deleted;
    for (const QString &chatId : std::as_const(untitled)) {
        // A chat without a title may still hold the user's messages (its first run failed, or its
        // title request did): only a chat seen to hold nothing goes.
        std::optional<bool> used;
        try {
            const value tree = co_await m_client->chatTree(chatId);
            used = holdsMessages(tree);
        } catch (...) {
        }
        if (!self || m_session != session)
            co_return;
        if (!used || *used || protectedChat(chatId))
            continue;
        try {
            co_await m_client->deleteChat(chatId);
            deleted << chatId;
        } catch (...) {
        }
        if (!self || m_session != session)
            co_return;
    }
    if (deleted.isEmpty())
        co_return;
    dropChats(deleted);
    reloadHistory();
}

QCoro::Task<> ConversationsProvider::generateTitle(QString chatId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState *chat = state(chatId);
    if (!chat || chat->temporary || chat->titleRequested
        || (!chat->title.isEmpty() && chat->title != QStringLiteral("Untitled")))
        co_return;
    QString firstHuman;
    bool hasHuman = false;
    bool hasAgent = false;
    for (const object &item : std::as_const(chat->messages)) {
        const QString role = entry::role(item);
        if (role == u"human" && !hasHuman) {
            hasHuman = true;
            firstHuman = entry::text(item);
        } else if (role == u"ai") {
            hasAgent = true;
        }
    }
    if (!hasHuman || !hasAgent || firstHuman.trimmed().isEmpty())
        co_return;
    chat->titleRequested = true;
    try {
        const QString title = co_await m_client->title(firstHuman);
        if (!self || m_session != session || title.isEmpty())
            co_return;
        co_await m_client->setChatTitle(chatId, title);
        if (!self || m_session != session)
            co_return;
        if (ChatState *titled = state(chatId)) {
            titled->title = title;
            changed(chatId);
        }
        for (HistoryEntry &listed : m_history) {
            if (listed.chatId == chatId) {
                listed.title = title;
                emit historyChanged();
            }
        }
    } catch (...) {
        if (!self || m_session != session)
            co_return;
        if (ChatState *failed = state(chatId))
            failed->titleRequested = false;
    }
}

void ConversationsProvider::setNewChatFailed(bool failed)
{
    if (m_newChatFailed == failed)
        return;
    m_newChatFailed = failed;
    emit newChatFailedChanged();
}

void ConversationsProvider::retryNewChat()
{
    if (!m_signedIn)
        return;
    setNewChatFailed(false);
    newChat();
}

} // namespace zorv
