#pragma once

#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "authprovider.h"
#include "conversationsession.h"
#include "i18nprovider.h"
#include "preferences.h"
#include "tokensprovider.h"

#include <QNetworkAccessManager>
#include <QObject>

namespace zorv::reliability {

// The overlay page's account, agents and conversation domains without a window: the real
// providers and the conversation session, wired as the page wires them, against one agent service.
class PageHost : public QObject {
    Q_OBJECT
public:
    explicit PageHost(const QUrl &agentService, QObject *parent = nullptr);
    ~PageHost() override;

    void start();

    ConversationsProvider *chats() const { return m_session.chats(); }
    StreamTextStore *store() const { return m_session.store(); }
    AgentsProvider &agents() { return m_agents; }
    AuthProvider &auth() { return m_auth; }

private:
    QNetworkAccessManager m_network;
    AgentServiceClient m_client;
    Preferences m_preferences;
    I18nProvider m_texts;
    AuthProvider m_auth;
    TokensProvider m_tokens;
    AgentsProvider m_agents;
    ConversationSession m_session;
};

} // namespace zorv::reliability
