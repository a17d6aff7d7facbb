#pragma once

#include "floodrequests.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <thread>

class QTcpSocket;

namespace zorv::flood {

struct FloodOptions {
    quint16 port = 0;
    int requests = 100000;
    int sockets = 500;        // clients connected at once, at most
    quint64 seed = 1;
    int timeLimitMs = 600000; // the flood stops starting clients after this
    int probeIntervalMs = 100;
    int maxFaults = 20;       // faults reported in full; the rest are counted
};

struct FloodFigures {
    int requests = 0;  // clients that ran to their end
    int answered = 0;
    int unanswered = 0; // clients that waited for a reply and were dropped (no room, or too slow)
    int mostAtOnce = 0;
    int faults = 0;
    QStringList faultReports;
    QMap<QString, int> perKind;
    QList<double> probeMs; // each answered probe's time, connect to close
    int probesLost = 0;
    qint64 ms = 0;
    bool timedOut = false;

    double probePercentile(double fraction) const;
};

// Floods the control server on 127.0.0.1:`port` with the requests of a RequestMaker, at most
// `sockets` clients at once, while a probe asks for /health every `probeIntervalMs` on a thread
// of its own. Every reply is checked against the server's exact replies.
class Flood : public QObject {
    Q_OBJECT
public:
    explicit Flood(FloodOptions options, QObject *parent = nullptr);
    ~Flood() override;

    // Runs the whole flood (a local event loop) and returns what it saw.
    FloodFigures run();

private:
    struct Client;
    void launch();
    void start(FloodRequest request);
    void sendNext(Client *client);
    void finish(Client *client);
    void fault(const QString &text);
    void probe();

    FloodOptions m_options;
    RequestMaker m_maker;
    FloodFigures m_figures;
    QEventLoop m_loop;
    QElapsedTimer m_clock;
    int m_started = 0;
    int m_inFlight = 0;
    bool m_stopping = false;

    std::atomic<bool> m_probeStop{false};
    std::thread m_probe;
    QList<double> m_probeMs;
    int m_probesLost = 0;
    QStringList m_probeFaults;
};

} // namespace zorv::flood
