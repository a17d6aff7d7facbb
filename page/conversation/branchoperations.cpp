// The chat controller's branches: the tree, retrying, editing and switching versions.

#include "conversationsprovider.h"

#include "agentserviceclient.h"
#include "apierror.h"
#include "branches.h"
#include "json.h"

namespace zorv {

using boost::json::object;
using boost::json::value;

QCoro::Task<> ConversationsProvider::reloadTree(QString chatId)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    try {
        value tree = co_await m_client->chatTree(chatId);
        if (!self || m_session != session || !tree.is_object())
            co_return;
        ChatState *chat = state(chatId);
        if (!chat)
            co_return;
        // An image the user has just sent keeps its local address.
        QHash<QString, QString> urls = artifactUrls(tree);
        urls.insert(chat->artifactUrls);
        chat->tree = std::move(tree);
        chat->artifactUrls = std::move(urls);
        changed(chatId);
    } catch (...) {
        // The previous tree and its versions stay.
    }
}

bool ConversationsProvider::canBranch(const ChatState &chat) const
{
    return !chat.running() && !chat.branching && m_online;
}

QCoro::Task<> ConversationsProvider::retry(QString messageId)
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || !canBranch(*chat))
        co_return;
    const qsizetype at = entry::indexOf(chat->messages, messageId);
    BranchRequest request{QStringLiteral("retry"), chat->branchId, std::nullopt, std::nullopt};
    if (at >= 0 && at + 1 < chat->messages.size())
        request.messageId = entry::id(chat->messages[at + 1]);
    // The answers below disappear at once.
    if (at >= 0 && at + 1 < chat->messages.size()) {
        chat->messages.resize(at + 1);
        changed(chatId);
    }
    co_await branchOperation(chatId, std::move(request));
}

QCoro::Task<> ConversationsProvider::editAndResend(QString messageId, QString text)
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat)
        co_return;
    const qsizetype at = entry::indexOf(chat->messages, messageId);
    const QString old = at >= 0 && entry::role(chat->messages[at]) == u"human" ? entry::text(chat->messages[at]) : QString();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == old) {
        setEditingId({});
        co_return;
    }
    if (!canBranch(*chat))
        co_return;
    BranchRequest request{QStringLiteral("edit"), chat->branchId, messageId, trimmed};
    if (at >= 0) {
        // The thread shows the message as edited, and nothing after it, at once.
        chat->messages.resize(at + 1);
        object &edited = chat->messages[at];
        if (auto record = edited.find("message"); record != edited.end() && record->value().is_object()) {
            object &message = record->value().get_object();
            value &content = message["content"];
            if (!content.is_object())
                content = object{};
            content.get_object()["text"] = json::fromQString(trimmed);
        }
        changed(chatId);
    }
    setEditingId({});
    co_await branchOperation(chatId, std::move(request));
}

QCoro::Task<> ConversationsProvider::branchOperation(QString chatId, BranchRequest request)
{
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    ChatState *chat = state(chatId);
    // The chat counts as sending from here: a message written meanwhile waits for the new run.
    if (!chat || !m_online || !chat->run.beginSending())
        co_return;
    const quint64 serial = chat->run.serial();
    emit runningChanged();
    setEditingId({});
    chat->branching = true;
    chat->runError.reset();
    chat->interrupted = false;
    changed(chatId);

    std::exception_ptr failure;
    std::optional<QString> created;
    try {
        if (request.messageId) {
            const QString branchId = co_await m_client->createBranch(chatId, request.fromBranch, *request.messageId,
                                                                     true, request.reason);
            if (!self || m_session != session)
                co_return;
            if (request.text) {
                const std::optional<QString> onBranch = branchId;
                const QStringList noArtifacts;
                co_await m_client->postChatMessage(chatId, onBranch, *request.text, noArtifacts);
                if (!self || m_session != session)
                    co_return;
            }
            created = branchId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_session != session)
        co_return;
    if (failure) {
        if (ChatState *failed = runOf(chatId, serial, ChatRun::Phase::Sending)) {
            failed->branching = false;
            failed->runError = errorDisplayText(failure);
            changed(chatId);
            endRun(chatId, std::nullopt, RunOutcome::NotStarted);
        }
        co_return;
    }

    chat = runOf(chatId, serial, ChatRun::Phase::Sending);
    if (!chat)
        co_return;
    if (created) {
        chat->branchId = *created;
        changed(chatId);
    }
    const QString branchId = chat->branchId;
    const std::optional<QString> branch = branchId;
    co_await reloadMessages(chatId, branch);
    if (!self || m_session != session)
        co_return;
    ChatState *reloaded = runOf(chatId, serial, ChatRun::Phase::Sending);
    if (!reloaded)
        co_return;
    reloaded->branching = false;
    changed(chatId);
    reloadTree(chatId);
    co_await startRun(chatId, branchId);
    if (!self || m_session != session)
        co_return;
    reloadHistory();
}

QCoro::Task<> ConversationsProvider::switchBranch(QString branchId)
{
    const QString chatId = m_activeChatId;
    ChatState *chat = state(chatId);
    if (!chat || chat->running() || chat->branching || branchId.isEmpty())
        co_return;
    QPointer<ConversationsProvider> self(this);
    const quint64 session = m_session;
    setEditingId({});
    chat->branchId = branchId;
    changed(chatId);
    const std::optional<QString> branch = branchId;
    co_await reloadMessages(chatId, branch);
    if (!self || m_session != session)
        co_return;
    reloadTree(chatId);
}

} // namespace zorv
