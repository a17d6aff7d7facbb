#include "conversationsession.h"

#include "chatviewmodel.h"
#include "composer.h"
#include "conversationsprovider.h"
#include "historymodel.h"
#include "localids.h"
#include "reachability.h"
#include "streamtextstore.h"

namespace zorv {

ConversationSession::ConversationSession(AgentServiceClient *client, AgentsProvider *agents, AuthProvider *auth,
                                         TokensProvider *tokens, Preferences *preferences, Texts *texts,
                                         Opener openOutside, QObject *parent)
    : QObject(parent),
      m_ids(std::make_unique<LocalIds>()),
      m_store(new StreamTextStore(this)),
      m_chats(new ConversationsProvider(client, agents, auth, m_store, m_ids.get(), preferences, this)),
      m_view(new ChatViewModel(m_chats, tokens, texts, m_store, this)),
      m_composer(new Composer(m_ids.get(), this)),
      m_history(new HistoryModel(m_chats, this))
{
    connect(m_composer, &Composer::sendRequested, m_chats,
            [this](const QString &text, const ImageAttachments &attachments) { m_chats->send(text, attachments); });
    connect(m_composer, &Composer::stopClicked, m_chats, [this] { m_chats->stop(); });
    const auto follow = [this] {
        m_composer->setOnline(m_view->online());
        m_composer->setWorking(m_view->working());
        m_composer->setStopRequested(m_view->stopRequested());
        m_composer->setChatReady(m_view->chatReady());
    };
    connect(m_view, &ChatViewModel::stateChanged, m_composer, follow);
    follow();
    connect(m_view, &ChatViewModel::inAppLinkActivated, this, &ConversationSession::destinationRequested);
    connect(m_view, &ChatViewModel::externalLinkActivated, this,
            [open = std::move(openOutside)](const QUrl &address) {
                if (open)
                    open(address);
            });
    m_systemReachability = Reachability::system();
    followReachability(m_systemReachability.get());
}

void ConversationSession::followReachability(Reachability *source)
{
    disconnect(m_reachabilityFollow);
    if (source != m_systemReachability.get())
        m_systemReachability.reset();
    m_chats->setOnline(!source || source->online());
    if (source)
        m_reachabilityFollow =
            connect(source, &Reachability::onlineChanged, m_chats, &ConversationsProvider::setOnline);
}

ConversationSession::~ConversationSession()
{
    // The composer and the controller go before the ids they draw from.
    delete m_history;
    delete m_composer;
    delete m_view;
    delete m_chats;
}

void ConversationSession::start()
{
    m_chats->start();
}

void ConversationSession::openChat(const QString &chatId)
{
    m_chats->openChat(chatId);
}

void ConversationSession::newChat()
{
    m_chats->newChat();
}

void ConversationSession::newTemporaryChat()
{
    m_chats->newTemporaryChat();
}

void ConversationSession::deleteChat(const QString &chatId)
{
    m_chats->deleteChat(chatId);
}

} // namespace zorv
