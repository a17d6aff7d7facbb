#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace zorv::standin {

// The agent service as Zorv sees it, in memory: account, tokens, health (more areas join it).
class AgentStandIn : public QObject {
    Q_OBJECT
public:
    struct Options {
        int verifyAfterMs = 5000;   // a verification e-mail "is opened" this long after it is sent
        double startingTokens = 1000;
        QString currentVersion = QStringLiteral("0.2.2");
        QString updateVersion;              // a newer version on offer; empty offers none
        QString channel = QStringLiteral("prod");
        bool developerMode = false;
    };

    explicit AgentStandIn(Options options, QObject *parent = nullptr);
    quint16 listen(quint16 port);

    // Packages installed through the tools service, offered on the next packages reload.
    void setInstalledPackages(std::function<QStringList()> installed);

private:
    struct Account {
        QByteArray salt;
        QByteArray passwordHash;
        bool verified = false;
        double tokens = 0;
    };

    void addAccountRoutes();
    void addTestControlRoutes();
    void addUpdateRoutes();
    Account *signedInAccount();
    static QByteArray hashPassword(const QByteArray &salt, const QString &password);

    Options m_options;
    QHttpServer m_server;
    class ChatStandIn *m_chats = nullptr;
    class AgentsStandIn *m_agentCatalogue = nullptr;
    QHash<QString, Account> m_accounts; // by e-mail address, lower case
    QString m_signedIn;
};

} // namespace zorv::standin
