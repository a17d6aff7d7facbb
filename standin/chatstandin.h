#pragma once

#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <boost/json.hpp>

#include "faults.h"
#include "standinhttp.h"

#include <functional>
#include <memory>

namespace zorv::standin {

// Chats with branching message trees, and runs of a deterministic demo agent whose events go out
// on WebSockets at /runs/{id}/events?since=N. Served on the agent service's server.
class ChatStandIn : public QObject {
    Q_OBJECT
public:
    ChatStandIn(QHttpServer &server, AccountAccess account, Faults *faults, QObject *parent = nullptr);

    // Where the agent service is reached, for the artifact and picture addresses it hands out.
    void setBaseUrl(const QString &base) { m_base = base; }

    // Delay between streamed chunks of the demo agent.
    int chunkIntervalMs = 40;

    // What the run streams went through, for tests of the injected faults.
    struct StreamStats {
        int connections = 0;
        int drops = 0;
        int malformedFrames = 0;
    };
    const StreamStats &streamStats() const { return m_streamStats; }

    // A restart of the service: runs in progress and their streams are gone.
    void forgetRuns();

    boost::json::object saveState() const;
    void loadState(const boost::json::object &state);

signals:
    void changed();

private:
    struct Branch {
        QStringList messages;
        QString entrypoint;
    };
    struct Chat {
        QString title = QStringLiteral("Untitled");
        QString currentBranch = QStringLiteral("main");
        QStringList branchOrder;
        QHash<QString, Branch> branches;
        QHash<QString, boost::json::object> messages; // id -> message record
        QStringList artifactOrder;
        QHash<QString, QString> artifactTypes; // id -> media type
        QHash<QString, QByteArray> artifactData;
        int branchCounter = 0;
    };
    struct Run {
        QString id;
        QString chatId;
        QString branchId;
        QList<QString> events; // serialized frames, seq = index + 1
        bool finished = false;
        bool stopRequested = false;
        bool forgotten = false;
        QList<QPointer<QWebSocket>> sockets;
    };

    void addChatRoutes(QHttpServer &server);
    void addRunRoutes(QHttpServer &server);
    void acceptSocket(std::unique_ptr<QWebSocket> socket);
    // Sends one frame, with the injected stream faults; false when the socket was cut.
    bool sendFrame(QWebSocket *socket, const QString &text);

    Chat *chat(const QString &id);
    QStringList conversation(const Chat &chat, const QString &branchId) const;
    boost::json::object entry(const Chat &chat, const QString &messageId) const;
    boost::json::array entries(const Chat &chat, const QString &branchId) const;
    QString branchFingerprint(const Chat &chat, const QString &branchId) const;
    QString addMessage(Chat &chat, const QString &branchId, boost::json::object message);

    void startDemo(const QString &runId, const QString &prompt);
    void publish(Run &run, const QString &type, const boost::json::value &data, const QString &fingerprint = {},
                 const boost::json::value &reason = nullptr);
    void finish(Run &run, const QString &type, const boost::json::value &reason = nullptr);

    QHttpServer &m_server;
    AccountAccess m_account;
    QPointer<Faults> m_faults;
    QString m_base;
    QStringList m_chatOrder;
    QHash<QString, Chat> m_chats;
    QHash<QString, std::shared_ptr<Run>> m_runs;
    int m_counter = 0;
    StreamStats m_streamStats;
};

} // namespace zorv::standin
