#pragma once

#include "faults.h"
#include "standinhttp.h"
#include "standinserver.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

namespace zorv::standin {

// The agent service as Zorv sees it: account and tokens with a payment page, chats and runs,
// agents, the image editor, news, updates and support. State lives in memory, or also in a JSON
// file so that a restart keeps it.
class AgentStandIn : public QObject {
    Q_OBJECT
public:
    struct Options {
        int verifyAfterMs = 5000;   // a verification e-mail "is opened" this long after it is sent
        int paymentDelayMs = 2000;  // a payment is credited this long after it is confirmed
        double startingTokens = 1000;
        QString currentVersion = QStringLiteral("0.2.2");
        QString updateVersion;              // a newer version on offer; empty offers none
        QString channel = QStringLiteral("prod");
        bool developerMode = false;
        QString dataDirectory;              // logs and saved reports; empty: a folder of the user's data
        QString stateFile;                  // keeps the state across restarts; empty: memory only
        double streamTokensPerSecond = 100; // how fast the demo agent writes its answers
        bool withAgents = true;             // false: a new user's service, without agents
        QString imageReplies = QStringLiteral("saved"); // how image operations name their result
        int seedHistory = 0;                // saved image-editor results to start with
    };

    // The faults are shared with the other services; without them the service keeps its own.
    explicit AgentStandIn(Options options, Faults *faults = nullptr, QObject *parent = nullptr);
    ~AgentStandIn() override;
    quint16 listen(quint16 port);

    Faults *faults() const { return m_faults; }

    // Packages installed through the tools service, offered on the next packages reload.
    void setInstalledPackages(std::function<boost::json::array()> installed);

    // The launcher installed a version: it is the current one, and no update is offered any more.
    void installVersion(const QString &version);

    // Writes the state file now (it is otherwise written shortly after each change).
    bool saveNow();

private:
    struct Account {
        QByteArray salt;
        QByteArray passwordHash;
        bool verified = false;
        double tokens = 0;
    };
    struct Payment {
        QString email;
        qint64 cents = 0;
        bool confirmed = false;
    };

    void addAccountRoutes();
    void addPaymentRoutes();
    void addTestControlRoutes();
    void addUpdateRoutes();
    Account *signedInAccount();
    AccountAccess accountAccess();
    static QByteArray hashPassword(const QByteArray &salt, const QString &password);
    void scheduleSave();
    void loadState();

    Options m_options;
    Faults m_ownFaults;
    QPointer<Faults> m_faults;
    QHttpServer m_server;
    StandInServer m_front;
    QString m_base;
    class ChatStandIn *m_chats = nullptr;
    class AgentsStandIn *m_agentCatalogue = nullptr;
    class ImageEditorStandIn *m_imageEditor = nullptr;
    QHash<QString, Account> m_accounts; // by e-mail address, lower case
    QString m_signedIn;
    QHash<QString, Payment> m_payments; // by payment session
    QTimer m_saveTimer;
};

} // namespace zorv::standin
