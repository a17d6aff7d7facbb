#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

namespace zorv::standin {

// Trouble the stand-in makes on purpose so tests can see how Zorv copes with it. Set by flags at
// start and changed at run time through the agent service's /_standin/faults.
class Faults : public QObject {
    Q_OBJECT
public:
    // Requests to fail: the service ("agent", "tools", "launcher"; empty = any), the method (empty =
    // any), the path (exact, or a prefix when it ends in "*"), the status and detail to answer with,
    // and how many more requests to fail (-1 = all of them).
    struct Failure {
        QString service;
        QString method;
        QString path;
        int status = 500;
        QString detail = QStringLiteral("Injected failure");
        int remaining = -1;
    };

    // Where a seeded cut of a run-stream socket falls: after a frame of the run, somewhere in the
    // replay a connection starts with (the events after its `since`), or just after the run's
    // terminal event instead of the orderly close.
    enum class CutPlace { Frame, Replay, Terminal };
    static constexpr std::array<CutPlace, 3> cutPlaces{CutPlace::Frame, CutPlace::Replay, CutPlace::Terminal};
    static QString cutPlaceName(CutPlace place);
    static std::optional<CutPlace> cutPlaceNamed(const QString &name);

    using QObject::QObject;

    int latencyMs() const { return m_latencyMs; }
    // Run-stream sockets are cut after this many frames each (0 = never).
    int dropEvery() const { return m_dropEvery; }
    // Each run-stream socket gets one frame that is not JSON after this many frames (0 = never).
    int malformedAfter() const { return m_malformedAfter; }

    void setLatencyMs(int ms) { m_latencyMs = std::max(0, ms); }
    void setDropEvery(int frames) { m_dropEvery = std::max(0, frames); }
    void setMalformedAfter(int frames) { m_malformedAfter = std::max(0, frames); }
    void addFailure(Failure failure) { m_failures << std::move(failure); }
    void clear();

    // Seeded cuts of run-stream sockets, each place with its own chance (0 = never). Whether a
    // given frame, replay or end is cut depends only on the seed, the run and the frame's `seq` or
    // the connection's number within the run, never on timing: the same seed cuts the same places.
    quint64 cutSeed() const { return m_cutSeed; }
    double cutChance(CutPlace place) const { return m_cutChances[std::size_t(place)]; }
    void setCutSeed(quint64 seed) { m_cutSeed = seed; }
    void setCutChance(CutPlace place, double chance) { m_cutChances[std::size_t(place)] = std::clamp(chance, 0.0, 1.0); }
    // Whether the frame `seq` of the run is cut after it is first sent; whether connection number
    // `connection` of the run is cut just after the terminal event.
    bool cutsAfterFrame(const QString &runId, qint64 seq) const;
    bool cutsAfterTerminal(const QString &runId, int connection) const;
    // How many of the `frames` frames that connection number `connection` replays go out before
    // the cut (0 to frames - 1); nullopt when that replay is not cut.
    std::optional<qsizetype> replayCut(const QString &runId, int connection, qsizetype frames) const;

    // Seeded cuts made since the start or the last clear(), in all and by place. A cut is
    // counted by whoever makes it, through countCut().
    int cutCount() const;
    int cutCount(CutPlace place) const { return m_cutCounts[std::size_t(place)]; }
    // `seq`: the last frame sent on the socket before the cut (the `since` of a replay cut
    // before its first frame).
    void countCut(CutPlace place, const QString &runId, qint64 seq);

    // The failure that applies to this request, counted as used; nullopt when none does.
    std::optional<Failure> takeFailure(const QString &service, const QString &method, const QString &path);

    // "METHOD /path=STATUS" or "/path=STATUS", as given on the command line.
    static std::optional<Failure> parseFailure(const QString &text);

    boost::json::object toJson() const;
    // Replaces every setting with the ones in the object; false (and nothing changed) when it is malformed.
    bool assign(const boost::json::object &settings, QString *error);

signals:
    // A "restart" of the agent service: runs in progress are forgotten.
    void restartRequested();
    // A seeded cut was made (see countCut()).
    void cutMade(zorv::standin::Faults::CutPlace place, const QString &runId, qint64 seq);

private:
    // A number in [0, 1) drawn from the seed and the key alone.
    double draw(CutPlace place, const QString &runId, qint64 key, quint64 purpose = 0) const;

    int m_latencyMs = 0;
    int m_dropEvery = 0;
    int m_malformedAfter = 0;
    QList<Failure> m_failures;
    quint64 m_cutSeed = 0;
    std::array<double, 3> m_cutChances{};
    std::array<int, 3> m_cutCounts{};
};

} // namespace zorv::standin
