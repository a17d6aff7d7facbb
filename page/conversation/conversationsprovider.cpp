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
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcChat, "zorv.chat")

namespace zorv {

using boost::json::object;
using boost::json::value;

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
        if (id(entries[i]) == messageId)
            return i;
    }
    return -1;
}

} // namespace entry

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

ConversationsProvider::ConversationsProvider(AgentServiceClient *client, AgentsProvider *agents, AuthProvider *auth,
                                             StreamTextStore *store, LocalIds *ids, Preferences *preferences,
                                             QObject *parent)
    : QObject(parent), m_client(client), m_agents(agents), m_auth(auth), m_store(store), m_ids(ids),
      m_preferences(preferences)
{
    // The platform's reachability, where it has one; without it the page counts as online.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *network = QNetworkInformation::instance()) {
            m_online = network->reachability() != QNetworkInformation::Reachability::Disconnected;
            connect(network, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability reachability) {
                        setOnline(reachability != QNetworkInformation::Reachability::Disconnected);
                    });
        }
    }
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
}

bool ConversationsProvider::anyRunning() const
{
    for (const auto &[id, chat] : m_chats) {
        if (chat->running)
            return true;
    }
    return false;
}

bool ConversationsProvider::isRunning(const QString &chatId) const
{
    const ChatState *found = chat(chatId);
    return found && found->running;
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
                chat.running = true;
                chat.runId = runId;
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
    ensureChat(chatId, branch);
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
        auto entries = entriesOf(reply);
        ChatState *chat = state(chatId);
        if (!entries || !chat)
            co_return false;
        const QString replyBranch = json::textMember(reply, "branch_id");
        if (!replyBranch.isEmpty())
            chat->branchId = replyBranch;
        chat->messages = std::move(*entries);
        chat->loaded = true;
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
    const ChatState *before = chat(chatId);
    if (!branch && before)
        branch = before->branchId;
    try {
        const value reply = co_await m_client->chatMessages(chatId, branch);
        if (!self || m_session != session)
            co_return;
        auto entries = entriesOf(reply);
        if (!entries)
            co_return;
        // A streaming message of this chat comes back into the list with its next chunk.
        for (auto it = m_buffer.cbegin(); it != m_buffer.cend(); ++it) {
            if (it->chatId == chatId)
                m_present.remove(it.key());
        }
        ChatState *chat = state(chatId);
        if (!chat)
            co_return;
        const QString replyBranch = json::textMember(reply, "branch_id");
        if (!replyBranch.isEmpty())
            chat->branchId = replyBranch;
        chat->messages = std::move(*entries);
        chat->loaded = true;
        changed(chatId);
    } catch (...) {
    }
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

// ---- Sending ----------------------------------------------------------------------------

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
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || !m_online)
        co_return;
    text = text.trimmed();
    if (text.isEmpty() && attachments.isEmpty())
        co_return;
    if (chat->running) {
        // Images typed during a run are not kept: the queue carries text only.
        if (!text.isEmpty()) {
            chat->pending.push_back({m_ids->next(QStringLiteral("p-")), text, false});
            changed(chatId);
        }
        co_return;
    }
    const QString branchAtSend = chat->branchId;
    for (const ImageAttachment &attachment : std::as_const(attachments))
        chat->artifactUrls.insert(attachment.id, attachment.url);
    chat->runError.reset();
    chat->insufficientTokens = false;
    chat->messages.push_back(localHumanEntry(text, attachments));
    changed(chatId);
    setEditingId({});

    co_await syncRunning();
    if (!self || m_session != session)
        co_return;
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
                co_return;
            artifactIds.push_back(artifactId);
            uploaded.insert(artifactId, attachment.url);
        }
        if (!uploaded.isEmpty()) {
            if (ChatState *current = state(chatId)) {
                current->artifactUrls.insert(uploaded);
                changed(chatId);
            }
        }
        const std::optional<QString> branch = branchAtSend;
        co_await m_client->postChatMessage(chatId, branch, text, artifactIds);
        if (!self || m_session != session)
            co_return;
        co_await reloadMessages(chatId);
        if (!self || m_session != session)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session)
        co_return;
    if (failure) {
        if (ChatState *failed = state(chatId)) {
            failed->runError = errorDisplayText(failure);
            changed(chatId);
        }
        co_await reloadMessages(chatId);
        co_return;
    }
    const ChatState *sent = state(chatId);
    if (!sent)
        co_return;
    co_await startRun(chatId, sent->branchId);
}

QCoro::Task<> ConversationsProvider::startRun(QString chatId, QString branchId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    if (!state(chatId))
        co_return;
    QString agentId;
    if (!currentAgentAvailable(&agentId)) {
        if (ChatState *chat = state(chatId)) {
            chat->runError = QStringLiteral("No available agent selected.");
            changed(chatId);
        }
        co_return;
    }
    try {
        const QString runId = co_await m_client->startRun(chatId, branchId, agentId);
        if (!self || m_session != session)
            co_return;
        ChatState *chat = state(chatId);
        if (!chat)
            co_return;
        m_seqMemory.insert(chatId, 0);
        chat->running = true;
        chat->runId = runId;
        chat->stopRequested = false;
        chat->runError.reset();
        chat->lastSeq = 0;
        chat->branchId = branchId;
        openStream(chatId, runId, 0);
        changed(chatId);
        emit runningChanged();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || m_session != session)
            co_return;
        if (isSignedInRefusal(error) && m_auth)
            m_auth->refresh();
        if (ChatState *chat = state(chatId)) {
            const bool wasRunning = chat->running;
            chat->running = false;
            chat->runId.reset();
            chat->runError = errorDisplayText(error);
            changed(chatId);
            if (wasRunning)
                emit runningChanged();
        }
    }
}

QCoro::Task<> ConversationsProvider::stop()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || !chat->running || !chat->runId)
        co_return;
    const QString runId = *chat->runId;
    chat->stopRequested = true;
    changed(chatId);
    try {
        co_await m_client->stopRun(runId);
    } catch (...) {
        if (!self || m_session != session)
            co_return;
        if (ChatState *failed = state(chatId)) {
            failed->stopRequested = false;
            changed(chatId);
        }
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
    if (chat->pending.removeIf([&](const QueuedItem &item) { return item.id == itemId; }) > 0)
        changed(chat->chatId);
}

void ConversationsProvider::beginEditPending(const QString &itemId)
{
    ChatState *chat = state(m_activeChatId);
    QueuedItem *item = chat ? pendingItem(*chat, itemId) : nullptr;
    if (!item || item->editing)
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
    if (!item)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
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
    if (!item)
        co_return;
    const QString text = item->text;
    const std::optional<QString> branch = chat->branchId;
    const QStringList noArtifacts;
    chat->pending.removeIf([&](const QueuedItem &queued) { return queued.id == itemId; });
    chat->messages.push_back(localHumanEntry(text, {}));
    changed(chatId);
    try {
        co_await m_client->postChatMessage(chatId, branch, text, noArtifacts);
    } catch (...) {
    }
    if (!self || m_session != session)
        co_return;
    co_await reloadMessages(chatId);
}

// ---- Runs -------------------------------------------------------------------------------

void ConversationsProvider::openStream(const QString &chatId, const QString &runId, qint64 since)
{
    closeStream(runId);
    auto *stream = new RunStream(
        m_client->webSocketBase(), runId, since,
        [this, chatId](const value &event) { handleEvent(chatId, event); },
        [this, chatId, runId](const RunEnd &end) { runEnded(chatId, runId, end.terminalType); }, this);
    m_streams.insert(runId, stream);
}

void ConversationsProvider::closeStream(const QString &runId)
{
    const QPointer<RunStream> stream = m_streams.take(runId);
    if (stream) {
        stream->close();
        // It may be the one calling us.
        stream->deleteLater();
    }
}

void ConversationsProvider::handleEvent(const QString &chatId, const value &event)
{
    const QString type = json::textMember(event, "event_type");
    const bool chunk = type == u"message.chunk";
    if (const value *seq = json::member(event, "seq"); seq && seq->is_number()) {
        const qint64 number = qint64(seq->to_number<double>());
        const qint64 highest = std::max(m_seqMemory.value(chatId, 0), number);
        m_seqMemory.insert(chatId, highest);
        // A chunk changes nothing of the chat's state, not even its lastSeq.
        if (!chunk) {
            if (ChatState *chat = state(chatId); chat && chat->lastSeq != highest) {
                chat->lastSeq = highest;
                if (type != u"message.created" && type != u"message.updated" && type != u"run.failed"
                    && type != u"run.unsufficient_tokens")
                    changed(chatId);
            }
        }
    }
    if (type == u"message.created" || chunk || type == u"message.updated") {
        handleMessageEvent(chatId, type, event);
    } else if (type == u"run.sync_required") {
        reloadMessages(chatId);
    } else if (type == u"run.failed") {
        if (ChatState *chat = state(chatId)) {
            chat->runError = eventReasonText(event);
            changed(chatId);
        }
    } else if (type == u"run.unsufficient_tokens") {
        if (ChatState *chat = state(chatId)) {
            chat->insufficientTokens = true;
            chat->stopRequested = false;
            changed(chatId);
        }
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

void ConversationsProvider::markIdle(ChatState &chat)
{
    finishStreaming(chat);
    chat.running = false;
    chat.runId.reset();
    chat.stopRequested = false;
    chat.liveIds.clear();
    chat.streamingIds.clear();
}

QCoro::Task<> ConversationsProvider::runEnded(QString chatId, QString runId, QString terminalType)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    closeStream(runId);
    const bool failed = terminalType == u"run.failed" || terminalType == u"run.unsufficient_tokens";
    if (ChatState *chat = state(chatId)) {
        markIdle(*chat);
        changed(chatId);
        emit runningChanged();
    }
    co_await reloadMessages(chatId);
    if (!self || m_session != session)
        co_return;
    if (ChatState *chat = state(chatId); chat && !chat->pending.isEmpty()) {
        // The queue is read again before each post: an item removed, edited or sent meanwhile
        // goes out as it is now, or not at all.
        QStringList order;
        for (const QueuedItem &item : std::as_const(chat->pending))
            order << item.id;
        QStringList posted;
        for (const QString &itemId : std::as_const(order)) {
            ChatState *current = state(chatId);
            if (!current)
                co_return;
            const QueuedItem *item = pendingItem(*current, itemId);
            if (!item)
                continue;
            const QString text = item->text;
            const std::optional<QString> branch = current->branchId;
            const QStringList noArtifacts;
            try {
                co_await m_client->postChatMessage(chatId, branch, text, noArtifacts);
            } catch (...) {
                // The item is lost with the failed post.
            }
            if (!self || m_session != session)
                co_return;
            posted << itemId;
        }
        if (ChatState *current = state(chatId)) {
            current->pending.removeIf([&](const QueuedItem &item) { return posted.contains(item.id); });
            changed(chatId);
        }
        co_await reloadMessages(chatId);
        if (!self || m_session != session)
            co_return;
    }
    generateTitle(chatId);
    reloadTree(chatId);
    const ChatState *chat = state(chatId);
    const bool endsWithHuman = chat && !chat->messages.isEmpty() && entry::role(chat->messages.back()) == u"human";
    if (!failed && endsWithHuman && m_online && currentAgentAvailable()) {
        co_await startRun(chatId, chat->branchId);
        co_return;
    }
    ++m_finishedTick;
    emit finishedTickChanged();
}

QCoro::Task<> ConversationsProvider::syncRunning()
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    try {
        co_await m_client->cloudStatus();
    } catch (const ApiError &error) {
        if (error.status() == 401 && self && m_auth)
            m_auth->refresh();
    } catch (...) {
    }
    if (!self || m_session != session)
        co_return;
    try {
        const value runs = co_await m_client->runs();
        if (!self || m_session != session || !runs.is_object())
            co_return;
        const auto &listed = runs.get_object();
        QStringList ended;
        for (const auto &[id, chat] : m_chats) {
            if (chat->running && (!chat->runId || !listed.contains(json::fromQString(*chat->runId))))
                ended.push_back(id);
        }
        for (const QString &chatId : std::as_const(ended)) {
            ChatState *chat = state(chatId);
            if (!chat)
                continue;
            if (chat->runId)
                closeStream(*chat->runId);
            markIdle(*chat);
            changed(chatId);
            reloadMessages(chatId);
        }
        if (!ended.isEmpty())
            emit runningChanged();
    } catch (...) {
    }
}

} // namespace zorv
