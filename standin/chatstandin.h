#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHttpServer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <boost/json.hpp>

#include "faults.h"
#include "standinhttp.h"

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

    // What the demo agent does for a prompt; the words that choose each are listed in its answer
    // to any other message.
    enum class Demo { Echo, Markdown, Tool, ToolError, Image, Long, Failure, OutOfTokens };
    static Demo demoFor(const QString &prompt);

    // How the demo agent streams its answers: every intervalMs, a chunk with `characters` more.
    struct StreamPace {
        int intervalMs;
        int characters;
    };
    static constexpr int charactersPerToken = 4; // the usual rule of thumb for a tokenizer
    // The pace of a rate in tokens per second: chunks of whole tokens about every 20 ms, or one
    // token a chunk, less often, at slow rates. High rates send bigger chunks rather than more of
    // them, so that the pace holds whatever the timers manage.
    static StreamPace paceFor(double tokensPerSecond);
    void setStreamRate(double tokensPerSecond);

    // The pace itself (that of 100 tokens/s until set); tests make it faster.
    int chunkIntervalMs = 20;
    int chunkCharacters = 8;

    // The length the long demo answer reaches, give or take a section.
    static constexpr int longAnswerCharacters = 20'000;
    // The most messages /_standin/seed-chat puts in a chat.
    static constexpr int maxSeededMessages = 100'000;
    static constexpr int maxSeededChats = 20'000;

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
    // One step of the demo agent's script for a run.
    struct DemoStep {
        enum class Kind { Reply, CallTool, ResolveTool, Fail, OutOfTokens };
        Kind kind;
        QString text;                 // Reply: the answer; Fail: the failure
        boost::json::object record;   // CallTool: the call's content; ResolveTool: the output
        boost::json::array artifacts; // Reply: the pictures the answer shows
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
        QList<DemoStep> script;
        qsizetype step = 0;
        qsizetype written = 0; // characters of the current answer sent so far
        QString toolMessage;   // the tool call waiting for its result
        QString replyMessage;  // the answer being written
        QElapsedTimer clock;
        qint64 dueMs = 0;      // when the next step is due on the clock
        // The seeded cuts: connections taken so far, and the highest seq whose frame cut has been
        // decided (each frame's once, the first time it goes out).
        int connections = 0;
        qint64 frameCutsDecided = 0;
        qint64 terminalSeq = 0; // the terminal event's seq, once it is published
    };

    void addChatRoutes(QHttpServer &server);
    void addRunRoutes(QHttpServer &server);
    void addTestControlRoutes(QHttpServer &server);
    void acceptSocket(std::unique_ptr<QWebSocket> socket);
    // Sends one frame, with the injected stream faults; false when the socket was cut.
    bool sendFrame(QWebSocket *socket, const QString &text);
    // Sends the frame `seq` of the run with the seeded cuts too; false when the socket was cut.
    bool sendRunFrame(Run &run, QWebSocket *socket, qsizetype seq);
    // A seeded cut of the socket, counted; `seq` is the last frame it carried.
    void cut(QWebSocket *socket, Faults::CutPlace place, const Run &run, qint64 seq);

    Chat *chat(const QString &id);
    QStringList conversation(const Chat &chat, const QString &branchId) const;
    boost::json::object entry(const Chat &chat, const QString &messageId) const;
    boost::json::array entries(const Chat &chat, const QString &branchId) const;
    QString branchFingerprint(const Chat &chat, const QString &branchId) const;
    QString addMessage(Chat &chat, const QString &branchId, boost::json::object message);
    QString createChat();
    QString seedChat(int messages, const QString &title = {}, int longEvery = 0);
    // A picture the agent made, kept with the chat's artifacts; returns its id.
    QString addPicture(Chat &chat, const QImage &picture);
    QString artifactUrl(const QString &chatId, const QString &artifactId) const;

    QList<DemoStep> demoScript(Demo demo, const QString &chatId, const QString &prompt);
    void startDemo(const QString &runId, const QString &prompt);
    // Takes the run's next step and schedules the one after.
    void advance(const QString &runId);
    void scheduleAdvance(Run &run, int delayMs);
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
    bool m_accepting = false; // a socket is being taken over and replayed to
};

} // namespace zorv::standin
