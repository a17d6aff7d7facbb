#pragma once

#include "chatstate.h"
#include "imageattachment.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

namespace zorv {

// One chat of the history: its id and its title ("Untitled", empty or absent when it has none).
struct HistoryEntry {
    QString chatId;
    QString title;

    bool untitled() const { return title.isEmpty() || title == u"Untitled"; }
    bool operator==(const HistoryEntry &) const = default;
};

class AgentServiceClient;
class AgentsProvider;
class AuthProvider;
class LocalIds;
class Preferences;
class RunStream;
class StreamTextStore;

// The chat controller: one state per chat opened in this sign-in, the runs that follow them and
// the operations the chat view and the sidebar call. Every step that waits reads the states, the
// active chat, the online flag and the current agent again afterwards, and a continuation that
// belongs to an earlier sign-in stops there.
class ConversationsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation session")
    Q_PROPERTY(QString activeChatId READ activeChatId NOTIFY activeChatChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY connectedChanged)
    Q_PROPERTY(bool anyRunning READ anyRunning NOTIFY runningChanged)
    Q_PROPERTY(int finishedTick READ finishedTick NOTIFY finishedTickChanged)
    Q_PROPERTY(QString editingId READ editingId NOTIFY editingIdChanged)
    // The last new chat could not be made: the chat screen says so and offers to try again.
    Q_PROPERTY(bool newChatFailed READ newChatFailed NOTIFY newChatFailedChanged)
public:
    ConversationsProvider(AgentServiceClient *client, AgentsProvider *agents, AuthProvider *auth,
                          StreamTextStore *store, LocalIds *ids, Preferences *preferences,
                          QObject *parent = nullptr);
    ~ConversationsProvider() override;

    // Follows the account from now on (signed in or not as it is).
    void start();

    QString activeChatId() const { return m_activeChatId; }
    const ChatState *chat(const QString &chatId) const;
    const ChatState *activeChat() const { return chat(m_activeChatId); }
    QStringList chatIds() const;
    bool online() const { return m_online; }
    void setOnline(bool online);
    bool connected() const { return m_signedIn && m_online; }
    bool anyRunning() const;
    Q_INVOKABLE bool isRunning(const QString &chatId) const;
    QString temporaryChatId() const;
    int finishedTick() const { return m_finishedTick; }
    QString editingId() const { return m_editingId; }
    bool newChatFailed() const { return m_newChatFailed; }
    int openStreamCount() const { return int(m_streams.size()); }
    // The chats of the service, newest first, as last loaded.
    const QList<HistoryEntry> &history() const { return m_history; }
    // What the sidebar lists: the history without the temporary chat, untitled chats first.
    QList<HistoryEntry> displayHistory() const;

    // How long a run missing from the service's list may still deliver its end over a live stream.
    static constexpr int LostRunGraceMs = 2000;

    // Whether a message written now has a chat to go to (the composer keeps it otherwise).
    bool acceptsMessages() const { return connected() && activeChat(); }

    // Operations.
    QCoro::Task<> send(QString text, ImageAttachments attachments = {});
    QCoro::Task<> stop();
    Q_INVOKABLE void removePending(const QString &itemId);
    Q_INVOKABLE void beginEditPending(const QString &itemId);
    Q_INVOKABLE void cancelEditPending(const QString &itemId);
    Q_INVOKABLE void savePending(const QString &itemId, const QString &text);
    QCoro::Task<> steerPending(QString itemId);
    // A queued item whose post failed: sent at once when the chat is idle, otherwise queued again.
    QCoro::Task<> retryPending(QString itemId);
    Q_INVOKABLE void beginEdit(const QString &messageId);
    Q_INVOKABLE void cancelEdit();
    // Branches: asking again from a message of the user, sending an edited message, and showing
    // another version. All are refused while the active chat runs or branches, and offline.
    QCoro::Task<> retry(QString messageId);
    QCoro::Task<> editAndResend(QString messageId, QString text);
    QCoro::Task<> switchBranch(QString branchId);

    // The chat list.
    QCoro::Task<> openChat(QString chatId);
    // The new chat's id, or an empty text when it could not be made.
    QCoro::Task<QString> newChat();
    QCoro::Task<> newTemporaryChat();
    // After a failed new chat: tries to make one again.
    Q_INVOKABLE void retryNewChat();
    QCoro::Task<> deleteChat(QString chatId);

    // Steps the branch and history operations build on.
    ChatState &ensureChat(const QString &chatId, const std::optional<QString> &branch = std::nullopt);
    QCoro::Task<bool> loadChat(QString chatId, std::optional<QString> branch = std::nullopt);
    QCoro::Task<> reloadMessages(QString chatId, std::optional<QString> branch = std::nullopt);
    QCoro::Task<> startRun(QString chatId, QString branchId);
    QCoro::Task<> syncRunning();
    QCoro::Task<> reloadTree(QString chatId);
    QCoro::Task<> reloadHistory();
    QCoro::Task<> removeTemporaryChats();
    // Deletes, on the service, the chats that were opened and never used: no title and no
    // message, neither running nor temporary nor `keep` nor shown.
    QCoro::Task<> cleanUpUntitled(QString keep);
    QCoro::Task<> generateTitle(QString chatId);

signals:
    // One update of a chat's state (several fields may have changed together).
    void chatChanged(const QString &chatId);
    void activeChatChanged();
    void connectedChanged();
    void runningChanged();
    void finishedTickChanged();
    void editingIdChanged();
    void newChatFailedChanged();
    // The history list or the temporary chat changed.
    void historyChanged();

private:
    struct Buffered {
        QString chatId;
        boost::json::object entry;
    };

    ChatState *state(const QString &chatId);
    void changed(const QString &chatId);
    void setActiveChat(const QString &chatId);
    void setEditingId(const QString &messageId);
    void setSignedIn(bool signedIn);
    QCoro::Task<> followSignIn(quint64 session);
    void dropEverything();

    bool currentAgentAvailable(QString *agentId = nullptr) const;
    void setNewChatFailed(bool failed);

    // Sending and the queue.
    // Posts a message with its images on a branch of the chat; throws what the service answered.
    QCoro::Task<> postMessage(QString chatId, std::optional<QString> branch, QString text,
                              ImageAttachments attachments);
    // The echo, the post, the reload and the run of a message written while the chat was idle.
    QCoro::Task<> sendNow(QString chatId, QString text, ImageAttachments attachments);
    // Posts the waiting queued items of an ending run, in order, until none is left or one could
    // not be posted: that one stays queued with the reason, and those behind it wait for it. The
    // count of items posted.
    QCoro::Task<int> postQueue(QString chatId, quint64 serial);
    // In an idle chat whose queue is no longer held by a failed item, the first waiting item goes
    // out as a new message; the rest follow at its run's end.
    void resumeQueue(const QString &chatId);
    boost::json::object localHumanEntry(const QString &text, const ImageAttachments &attachments);
    QueuedItem *pendingItem(ChatState &chat, const QString &itemId);

    // Runs and their streams.
    enum class RunOutcome {
        Completed,  // run.completed
        Stopped,    // run.stopped
        Failed,     // run.failed or run.unsufficient_tokens
        Lost,       // the service no longer lists the run (it restarted)
        NotStarted, // the message could not be sent, or its run not started
    };
    // A ChatState whose run is still the one a continuation began with, in that phase.
    ChatState *runOf(const QString &chatId, quint64 serial, ChatRun::Phase phase);
    QCoro::Task<> postStop(QString chatId, quint64 serial, QString runId);
    void openStream(const QString &chatId, const QString &runId, qint64 since);
    void closeStream(const QString &runId);
    void handleEvent(const QString &chatId, const QString &runId, const boost::json::value &event);
    void handleMessageEvent(const QString &chatId, const QString &type, const boost::json::value &event);
    void streamEnded(const QString &chatId, const QString &runId, const QString &terminalType);
    void streamReconnecting(const QString &chatId, const QString &runId, int attempts);
    // The run of the chat is over (the run `runId`, or the sending when none): its stream closes,
    // its streaming messages are written into the list and the rest of the end follows. False when
    // the chat is not at that point (an end reported twice, a stream of an earlier run).
    bool endRun(const QString &chatId, const std::optional<QString> &runId, RunOutcome outcome, bool reload = true);
    // The end of a run: the branch reloads, the queue is posted, the title and the tree follow,
    // and a new run answers what is left for the agent, or the chat becomes idle.
    QCoro::Task<> finishRun(QString chatId, quint64 serial, RunOutcome outcome, bool reload);
    // Writes the chat's buffered streaming messages (all but `keep`) into its list and forgets
    // them; true when the list changed.
    bool finishStreaming(ChatState &chat, const QString &keep = {});

    // A retry or an edit: the branch to make (none for a retry with nothing after the message)
    // and, for an edit, the text to post on it.
    struct BranchRequest {
        QString reason;
        QString fromBranch;
        std::optional<QString> messageId;
        std::optional<QString> text;
    };
    bool canBranch(const ChatState &chat) const;
    QCoro::Task<> branchOperation(QString chatId, BranchRequest request);
    // Forgets a chat's streaming messages and seq memory and closes its run's stream.
    void forgetRun(ChatState &chat);
    QStringList storedTemporaryIds();
    void storeTemporaryIds(const QStringList &ids);
    // Applies a message load started as number `load` of the chat, when `landed` of its posts had
    // landed, unless a newer load came first.
    bool applyLoad(ChatState &chat, quint64 load, const boost::json::value &reply, quint64 landed);
    void dropChats(const QStringList &chatIds);

    QPointer<AgentServiceClient> m_client;
    QPointer<AgentsProvider> m_agents;
    QPointer<AuthProvider> m_auth;
    QPointer<StreamTextStore> m_store;
    LocalIds *m_ids;
    QPointer<Preferences> m_preferences;

    std::map<QString, std::unique_ptr<ChatState>> m_chats;
    QString m_activeChatId;
    QList<HistoryEntry> m_history;
    quint64 m_historyStarted = 0; // history reloads started, and the latest one applied
    quint64 m_historyApplied = 0;
    quint64 m_historyListed = 0; // the newest reload that has the service's list of ids
    // Chats this page deleted, with the count of history reloads started by then: a reload that
    // started earlier may still list them.
    QHash<QString, quint64> m_deletedAt;
    QString m_editingId;
    bool m_online = true;
    bool m_newChatFailed = false;
    // Temporary chats whose deletion failed: still on the service, tried again at the next removal,
    // and never listed in the history.
    QSet<QString> m_leftoverTemporary;
    int m_syncing = 0; // running-state checks under way
    // Runs the service no longer listed while their stream was down, by run id with the chat's run
    // serial: the stream's next connection tells whether they ended meanwhile (it replays the end)
    // or are lost (it fails too).
    QHash<QString, quint64> m_missingRuns;
    QHash<QString, qint64> m_framesSeen; // events handled, by run id, while its stream is open
    quint64 m_postsStarted = 0;          // posts of messages started on any chat
    bool m_signedIn = false;
    quint64 m_session = 0; // counts sign-ins and sign-outs; a continuation of an older one stops
    int m_finishedTick = 0;
    QHash<QString, QPointer<RunStream>> m_streams; // by run id
    QHash<QString, Buffered> m_buffer;             // streaming messages by message id
    QSet<QString> m_present;
    QHash<QString, qint64> m_seqMemory; // by chat id
};

} // namespace zorv
