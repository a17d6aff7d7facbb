#include "conversationsprovider.h"

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "json.h"
#include "localids.h"
#include "preferences.h"
#include "runstream.h"
#include "streamtextstore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChat, "zorv.chat")

namespace zorv {

using boost::json::object;
using boost::json::value;

namespace {

// The message entries of a GET /chats/{id}/messages reply; nullopt when it has none.
std::optional<QList<object>> entriesOf(const value &reply)
{
    const value *messages = json::member(reply, "messages");
    if (!messages || !messages->is_array())
        return std::nullopt;
    QList<object> entries;
    entries.reserve(qsizetype(messages->get_array().size()));
    for (const value &item : messages->get_array()) {
        if (item.is_object())
            entries.push_back(item.get_object());
    }
    return entries;
}

} // namespace

ConversationsProvider::ConversationsProvider(AgentServiceClient *client, AgentsProvider *agents, AuthProvider *auth,
                                             StreamTextStore *store, LocalIds *ids, Preferences *preferences,
                                             QObject *parent)
    : QObject(parent), m_client(client), m_agents(agents), m_auth(auth), m_store(store), m_ids(ids),
      m_preferences(preferences)
{
    // The online flag is the session's to set, from the network's reachability.
}

ConversationsProvider::~ConversationsProvider()
{
    for (const QPointer<RunStream> &stream : std::as_const(m_streams)) {
        if (stream)
            stream->close();
    }
    if (m_store)
        m_store->clear();
}

void ConversationsProvider::start()
{
    if (!m_auth)
        return;
    connect(m_auth, &AuthProvider::statusChanged, this,
            [this] { setSignedIn(m_auth->status() == AuthProvider::Authenticated); });
    setSignedIn(m_auth->status() == AuthProvider::Authenticated);
}

const ChatState *ConversationsProvider::chat(const QString &chatId) const
{
    const auto it = m_chats.find(chatId);
    return it == m_chats.end() ? nullptr : it->second.get();
}

ChatState *ConversationsProvider::state(const QString &chatId)
{
    const auto it = m_chats.find(chatId);
    return it == m_chats.end() ? nullptr : it->second.get();
}

QStringList ConversationsProvider::chatIds() const
{
    QStringList ids;
    for (const auto &[id, chat] : m_chats)
        ids.push_back(id);
    return ids;
}

void ConversationsProvider::changed(const QString &chatId)
{
    emit chatChanged(chatId);
}

void ConversationsProvider::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit connectedChanged();
    if (online) {
        // A queue that could not go on while offline goes on now.
        for (const QString &chatId : chatIds())
            resumeQueue(chatId);
    }
}

bool ConversationsProvider::anyRunning() const
{
    for (const auto &[id, chat] : m_chats) {
        if (chat->running())
            return true;
    }
    return false;
}

bool ConversationsProvider::isRunning(const QString &chatId) const
{
    const ChatState *found = chat(chatId);
    return found && found->running();
}

QString ConversationsProvider::temporaryChatId() const
{
    for (const auto &[id, chat] : m_chats) {
        if (chat->temporary)
            return id;
    }
    return {};
}

void ConversationsProvider::setActiveChat(const QString &chatId)
{
    if (m_activeChatId == chatId)
        return;
    m_activeChatId = chatId;
    emit activeChatChanged();
}

void ConversationsProvider::setEditingId(const QString &messageId)
{
    if (m_editingId == messageId)
        return;
    m_editingId = messageId;
    emit editingIdChanged();
}

void ConversationsProvider::beginEdit(const QString &messageId)
{
    setEditingId(messageId);
}

void ConversationsProvider::cancelEdit()
{
    setEditingId({});
}

bool ConversationsProvider::currentAgentAvailable(QString *agentId) const
{
    const value *agent = m_agents ? m_agents->currentAgent() : nullptr;
    if (!agent)
        return false;
    if (agentId)
        *agentId = m_agents->currentId();
    const value *agentState = json::member(*agent, "state");
    return agentState && json::boolMember(*agentState, "available");
}

ChatState &ConversationsProvider::ensureChat(const QString &chatId, const std::optional<QString> &branch)
{
    auto &slot = m_chats[chatId];
    if (!slot) {
        slot = std::make_unique<ChatState>();
        slot->chatId = chatId;
        if (branch)
            slot->branchId = *branch;
    }
    return *slot;
}

// ---- Sign-in lifecycle -------------------------------------------------------------------

void ConversationsProvider::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    ++m_session;
    if (signedIn)
        followSignIn(m_session);
    else
        dropEverything();
    emit connectedChanged();
}

void ConversationsProvider::dropEverything()
{
    const bool wasRunning = anyRunning();
    for (const QPointer<RunStream> &stream : std::as_const(m_streams)) {
        if (stream) {
            stream->close();
            stream->deleteLater();
        }
    }
    m_streams.clear();
    m_missingRuns.clear();
    m_framesSeen.clear();
    m_buffer.clear();
    m_present.clear();
    m_seqMemory.clear();
    if (m_store)
        m_store->clear();
    m_chats.clear();
    m_history.clear();
    m_historyApplied = m_historyStarted;
    m_historyListed = m_historyStarted;
    m_deletedAt.clear();
    m_leftoverTemporary.clear();
    setNewChatFailed(false);
    setEditingId({});
    setActiveChat({});
    if (wasRunning)
        emit runningChanged();
    emit historyChanged();
}

QCoro::Task<> ConversationsProvider::followSignIn(quint64 session)
{
    QPointer<ConversationsProvider> self(this);
    // A temporary chat left from before goes first, so the history never lists it.
    co_await removeTemporaryChats();
    if (!self || m_session != session)
        co_return;
    reloadHistory();
    // Runs still in progress on the service are followed again, from the last event seen.
    try {
        const value runs = co_await m_client->runs();
        if (!self || m_session != session)
            co_return;
        if (runs.is_object()) {
            for (const auto &run : runs.get_object()) {
                const QString runId = json::toQString(run.key());
                const QString chatId = json::textMember(run.value(), "chat_id");
                const QString branchId = json::textMember(run.value(), "branch_id");
                if (chatId.isEmpty())
                    continue;
                // Named, not a temporary: GCC 12 may destroy a temporary argument of an awaited
                // coroutine twice.
                std::optional<QString> branch;
                if (!branchId.isEmpty())
                    branch = branchId;
                co_await loadChat(chatId, branch);
                if (!self || m_session != session)
                    co_return;
                ChatState &chat = ensureChat(chatId);
                if (runId.isEmpty() || !chat.run.adopt(runId))
                    continue;
                if (!branchId.isEmpty())
                    chat.branchId = branchId;
                const qint64 since = m_seqMemory.contains(chatId) ? m_seqMemory.value(chatId) : chat.lastSeq;
                openStream(chatId, runId, since);
                changed(chatId);
                emit runningChanged();
            }
        }
    } catch (...) {
        if (!self || m_session != session)
            co_return;
    }
    if (!self || m_session != session)
        co_return;
    co_await newChat();
}

// ---- Chats ------------------------------------------------------------------------------

QCoro::Task<bool> ConversationsProvider::loadChat(QString chatId, std::optional<QString> branch)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState &loading = ensureChat(chatId, branch);
    const quint64 load = ++loading.loadsStarted;
    const quint64 landed = loading.postsLanded;
    try {
        std::optional<QString> branchToLoad = branch;
        if (!branchToLoad) {
            const value chatState = co_await m_client->chatState(chatId);
            if (!self || m_session != session)
                co_return false;
            const QString current = json::textMember(chatState, "branch_id");
            if (!current.isEmpty())
                branchToLoad = current;
        }
        // The messages and the metadata at the same time; missing metadata is no failure.
        auto metadataTask = [](QPointer<AgentServiceClient> client, QString id) -> QCoro::Task<std::optional<value>> {
            try {
                if (client)
                    co_return co_await client->chatMetadata(id);
            } catch (...) {
            }
            co_return std::nullopt;
        }(m_client, chatId);
        auto messagesTask = m_client->chatMessages(chatId, branchToLoad);
        std::exception_ptr messagesError;
        value reply;
        try {
            reply = co_await std::move(messagesTask);
        } catch (...) {
            messagesError = std::current_exception();
        }
        const std::optional<value> metadata = co_await std::move(metadataTask);
        if (!self || m_session != session)
            co_return false;
        if (messagesError)
            std::rethrow_exception(messagesError);
        ChatState *chat = state(chatId);
        if (!chat || !entriesOf(reply))
            co_return false;
        applyLoad(*chat, load, reply, landed);
        if (metadata) {
            const QString title = json::textMember(*metadata, "title");
            if (json::member(*metadata, "title"))
                chat->title = title;
        }
        changed(chatId);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> ConversationsProvider::reloadMessages(QString chatId, std::optional<QString> branch)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState *before = state(chatId);
    if (!branch && before)
        branch = before->branchId;
    const quint64 load = before ? ++before->loadsStarted : 0;
    const quint64 landed = before ? before->postsLanded : 0;
    try {
        const value reply = co_await m_client->chatMessages(chatId, branch);
        if (!self || m_session != session)
            co_return;
        ChatState *chat = state(chatId);
        if (!chat || chat != before || !applyLoad(*chat, load, reply, landed))
            co_return;
        changed(chatId);
    } catch (...) {
    }
}

bool ConversationsProvider::applyLoad(ChatState &chat, quint64 load, const value &reply, quint64 landed)
{
    auto entries = entriesOf(reply);
    // A load that started before the newest one applied would put an older list back.
    if (!entries || load <= chat.loadsApplied)
        return false;
    chat.loadsApplied = load;
    chat.landedAtLoad = landed;
    // A streaming message of this chat comes back into the list with its next chunk.
    for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it) {
        if (it->chatId == chat.chatId)
            m_present.remove(it.key());
    }
    const QString replyBranch = json::textMember(reply, "branch_id");
    if (!replyBranch.isEmpty())
        chat.branchId = replyBranch;
    chat.messages = std::move(*entries);
    chat.loaded = true;
    return true;
}

} // namespace zorv
