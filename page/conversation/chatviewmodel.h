#pragma once

#include "streamtextstore.h"
#include "threadmodel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("streamtextstore.h")

namespace zorv {

class ConversationsProvider;
class StreamTextStore;
class Texts;
class TokensProvider;

// What the chat screen sees of the active chat: its thread and queue as list models, the flags
// the composer and the thread read, and the operations they call. Rebuilt on every update of the
// active chat, of the token balance and of the language; a streaming chunk is none of those.
class ChatViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation session")
    Q_PROPERTY(ThreadModel *items READ items CONSTANT)
    Q_PROPERTY(QueueModel *queue READ queue CONSTANT)
    Q_PROPERTY(StreamTextStore *store READ store CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY stateChanged)
    Q_PROPERTY(bool stopRequested READ stopRequested NOTIFY stateChanged)
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY stateChanged)
    Q_PROPERTY(QString connection READ connection NOTIFY stateChanged)
    Q_PROPERTY(bool online READ online NOTIFY stateChanged)
    Q_PROPERTY(QString editingId READ editingId NOTIFY stateChanged)
    Q_PROPERTY(bool canEditOrRetry READ canEditOrRetry NOTIFY stateChanged)
    Q_PROPERTY(bool hasThread READ hasThread NOTIFY stateChanged)
    // A chat is open to take a message (none while signing in, or after a new chat failed).
    Q_PROPERTY(bool chatReady READ chatReady NOTIFY stateChanged)
    Q_PROPERTY(bool newChatFailed READ newChatFailed NOTIFY stateChanged)
public:
    ChatViewModel(ConversationsProvider *chats, TokensProvider *tokens, Texts *texts, StreamTextStore *store,
                  QObject *parent = nullptr);

    ThreadModel *items() const { return m_items; }
    QueueModel *queue() const { return m_queue; }
    StreamTextStore *store() const { return m_store; }
    bool working() const { return m_working; }
    bool typing() const { return m_typing; }
    bool stopRequested() const { return m_stopRequested; }
    bool cleaning() const { return m_cleaning; }
    QString connection() const { return online() ? QStringLiteral("online") : QStringLiteral("offline"); }
    bool online() const;
    QString editingId() const;
    bool canEditOrRetry() const { return !m_working && !m_cleaning && online(); }
    bool hasThread() const { return m_items->count() > 0 || m_queue->count() > 0; }
    bool chatReady() const;
    bool newChatFailed() const;

    Q_INVOKABLE void stop();
    Q_INVOKABLE void retryFrom(const QString &messageId);
    Q_INVOKABLE void editAndResend(const QString &messageId, const QString &text);
    Q_INVOKABLE void switchBranch(const QString &branchId);
    Q_INVOKABLE void beginEdit(const QString &messageId);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void removeQueued(const QString &itemId);
    Q_INVOKABLE void beginEditQueued(const QString &itemId);
    Q_INVOKABLE void cancelEditQueued(const QString &itemId);
    Q_INVOKABLE void saveQueued(const QString &itemId, const QString &text);
    Q_INVOKABLE void steerQueued(const QString &itemId);
    Q_INVOKABLE void retryQueued(const QString &itemId);
    Q_INVOKABLE void retryNewChat();
    // A link clicked in the thread: an in-app destination is navigated to, another address is
    // opened outside, an empty (refused) one does nothing.
    Q_INVOKABLE void openLink(const QString &address);
    // "Open in browser" and the sources' buttons.
    Q_INVOKABLE void openExternally(const QString &address);

    // The balance in the notice: whole tokens, never below 0, thousands grouped with "," in
    // English and "." otherwise (four digits included).
    static QString tokenCount(double balance, const QString &language);

signals:
    void stateChanged();
    // The thread should follow the end: smoothly after the user's own message, at once when a
    // chat was opened or reloaded.
    void scrollRequested(bool smooth);
    void inAppLinkActivated(const QString &destination);
    void externalLinkActivated(const QUrl &address);

private:
    void rebuild();
    std::optional<QString> noticeFor(const QString &chatId, bool due);
    QCoro::Task<> refreshForNotice(QString chatId);

    QPointer<ConversationsProvider> m_chats;
    QPointer<TokensProvider> m_tokens;
    QPointer<Texts> m_texts;
    QPointer<StreamTextStore> m_store;
    ThreadModel *m_items;
    QueueModel *m_queue;
    QString m_shownChatId;
    int m_lastCount = 0;
    bool m_working = false;
    bool m_typing = false;
    bool m_stopRequested = false;
    bool m_cleaning = false;
    int m_lastQueueCount = 0;
    bool m_userLast = false; // the last item shown is the user's
    // Chats whose out-of-tokens notice may show (the balance was refreshed), and those refreshing.
    QSet<QString> m_noticeReady;
    QSet<QString> m_noticeRefreshing;
    QHash<QString, int> m_noticeEpoch;
};

} // namespace zorv
