#pragma once

#include "imageattachment.h"
#include "script.h"
#include "userview.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <random>

namespace zorv {
class AgentServiceClient;
class ConversationsProvider;
struct ChatState;
} // namespace zorv

namespace zorv::reliability {

class PageHost;
class ServiceHost;

// Holds the same conversation with the chat controller again and again, first with nothing in
// the way, then while the stand-in cuts the run streams at seeded places and restarts now and
// then, and checks that the user sees the same chat each time: nothing shown twice at any moment,
// no message of the user lost, each run's end handled once.
class Driver : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint64 seed = 1;
        int cuts = 1000;           // go on until the stand-in has cut this many times
        int restarts = 10;         // restarts of the service, spread over the cuts
        int maxFaults = 5;         // steps that went wrong before the driver stops looking
        int restartWaitMs = 30000; // how long a chat may take to come back idle after a restart
        QList<int> without;        // steps of the script left out (from 1), to look past a known fault
        bool verbose = false;
    };

    explicit Driver(Options options, QObject *parent = nullptr);
    ~Driver() override;

    // The clean conversation, then faulty ones until the cuts and restarts are done: 0 when each
    // looked to the user as the clean one did, 1 otherwise.
    QCoro::Task<int> run();

    // Every line the driver prints ("[zorv] " first).
    static void print(const QString &line);
    // The page's own warnings are kept for a fault's report (and printed at once when verbose).
    static void keepWarnings(bool printThem);

private:
    // What one step did, as the driver saw it.
    struct StepOutcome {
        Rows rows;          // the whole chat once it came to rest
        int ticks = 0;      // runs the controller counted as finished
        int runsBegun = 0;  // the chat went from idle to running
        int runsEnded = 0;  // and back
        QStringList runs;   // the service's runs the chat followed, in order
        bool restarted = false;
        int retries = 0;    // queued messages the service could not take, sent again
        QStringList cuts;
        QStringList notes;
        QStringList problems; // what went wrong while the step was played
        QStringList moments;  // what was wrong at a single moment, and the rows then
        QStringList serviceDiff; // the page's messages against the service's, when they differ
        QStringList warnings;
        qint64 ms = 0;
    };
    struct Round {
        QList<StepOutcome> steps;
        QString broken; // why the round could not go on
    };

    QCoro::Task<bool> setUp();
    // The stand-in has cut as often, and restarted as often, as asked.
    bool done() const;
    QCoro::Task<Round> playRound(int number);
    // Plays the step and waits for the chat to come to rest; false when it never did.
    QCoro::Task<bool> playStep(Step step);
    QCoro::Task<> act(Step step);
    QCoro::Task<bool> settle();
    QCoro::Task<bool> until(std::function<bool()> condition, int timeoutMs);
    QCoro::Task<QStringList> compareWithService();
    QCoro::Task<> restartService();

    // Judging.
    bool judgeClean(const Round &clean);
    void judge(int number, const Round &clean, const Round &round);
    void report(int number, int step, const QStringList &problems, const Rows &expected, const Rows &actual,
                const StepOutcome &outcome);
    Rows segment(const Round &round, int step) const;
    QString wholeAnswer(const Round &clean, int step) const;

    // Watching the chat.
    void chatChanged(const QString &chatId);
    void followRunning();
    // What is wrong with the chat as it is: a key (the same while the issue lasts) and a text.
    QList<std::pair<QString, QString>> momentIssues(const ChatState &chat, const Rows &rows) const;
    void checkMoment();
    void momentFault(const QString &what, const Rows &rows);
    bool answerShows() const;
    bool runShows() const;
    QString queuedItem(const QString &text) const;
    // The queued items whose post failed.
    QStringList unsentItems() const;
    void serviceChanged();
    void armRestartIfDue();
    void setCutSeed(quint64 seed);

    Options m_options;
    QList<Step> m_script;
    std::mt19937_64 m_roundSeeds;
    std::mt19937_64 m_restartDraws;
    std::unique_ptr<ServiceHost> m_service;
    std::unique_ptr<PageHost> m_page;
    QNetworkAccessManager m_network;
    std::unique_ptr<AgentServiceClient> m_client; // the driver's own, to compare with what the service holds
    ImageAttachment m_picture;

    QElapsedTimer m_clock;
    QString m_chatId;
    bool m_clean = true;
    bool m_inStep = false;
    StepOutcome m_current;
    bool m_wasRunning = false;
    QString m_followedRun;     // the run the chat follows now
    QSet<QString> m_endedRuns; // runs it followed and no longer does
    qint64 m_lastChange = 0;
    QSet<QString> m_allowedRepeats; // texts the clean chat shows twice in a row
    QSet<QString> m_knownIssues;    // those of momentIssues() the chat had when the step began

    bool m_restartArmed = false;
    int m_restartAfter = 0;
    int m_changesSinceArmed = 0;
    bool m_restarting = false;
    qint64 m_restartedAt = 0;
    int m_restartsDone = 0;
    QString m_fatal;

    int m_faults = 0;
};

} // namespace zorv::reliability
