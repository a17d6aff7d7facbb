#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <boost/json.hpp>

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

private:
    int m_latencyMs = 0;
    int m_dropEvery = 0;
    int m_malformedAfter = 0;
    QList<Failure> m_failures;
};

} // namespace zorv::standin
