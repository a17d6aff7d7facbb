#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

Q_MOC_INCLUDE("chatviewmodel.h")
Q_MOC_INCLUDE("composer.h")
Q_MOC_INCLUDE("conversationsprovider.h")
Q_MOC_INCLUDE("historymodel.h")
Q_MOC_INCLUDE("streamtextstore.h")

namespace zorv {

class AgentServiceClient;
class AgentsProvider;
class AuthProvider;
class ChatViewModel;
class Composer;
class ConversationsProvider;
class HistoryModel;
class LocalIds;
class Preferences;
class Reachability;
class StreamTextStore;
class Texts;
class TokensProvider;

// The conversation domain of the overlay page: the chat controller, the stream text store its
// typewriters read, the chat screen's view model and the composer, wired to each other, and the
// machine's reachability that the controller's online flag follows.
class ConversationSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(ConversationsProvider *chats READ chats CONSTANT)
    Q_PROPERTY(ChatViewModel *view READ view CONSTANT)
    Q_PROPERTY(Composer *composer READ composer CONSTANT)
    Q_PROPERTY(StreamTextStore *store READ store CONSTANT)
    Q_PROPERTY(HistoryModel *history READ history CONSTANT)
public:
    using Opener = std::function<void(const QUrl &)>;

    ConversationSession(AgentServiceClient *client, AgentsProvider *agents, AuthProvider *auth, TokensProvider *tokens,
                        Preferences *preferences, Texts *texts, Opener openOutside, QObject *parent = nullptr);
    ~ConversationSession() override;

    void start();

    // The source the online flag follows from now on, in place of the platform's; none counts
    // as online. The source stays the caller's.
    void followReachability(Reachability *source);

    ConversationsProvider *chats() const { return m_chats; }
    ChatViewModel *view() const { return m_view; }
    Composer *composer() const { return m_composer; }
    StreamTextStore *store() const { return m_store; }
    HistoryModel *history() const { return m_history; }

    // The sidebar's chat operations; each leaves the opened chat on screen.
    Q_INVOKABLE void openChat(const QString &chatId);
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void newTemporaryChat();
    Q_INVOKABLE void deleteChat(const QString &chatId);

signals:
    // A zorv:// link of the thread ("recharge").
    void destinationRequested(const QString &destination);

private:
    std::unique_ptr<LocalIds> m_ids;
    StreamTextStore *m_store;
    ConversationsProvider *m_chats;
    ChatViewModel *m_view;
    Composer *m_composer;
    HistoryModel *m_history;
    std::unique_ptr<Reachability> m_systemReachability;
    QMetaObject::Connection m_reachabilityFollow;
};

} // namespace zorv
