#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <random>

namespace zorv::flood {

// What a client of the flood does once connected: the pieces it writes (each after a pause) and
// how it leaves.
struct FloodRequest {
    enum class Ending {
        AwaitReply, // reads until the server closes
        Close,      // closes as soon as it has written (a client cut short)
        Reset,      // ends with a TCP reset
    };
    enum class Expect {
        AnyReply,    // one of the server's replies, or none
        Health,      // 200 {"ok":true}
        Ok,          // 200 {"ok":true} (show and hide)
        Status,      // 200 with the visible flag
        NotFound,    // 404
        Forbidden,   // 403
        BadRequest,  // 400
        TooLarge,    // 431
        NoReply,     // nothing: the connection is dropped
    };
    struct Piece {
        int delayMs = 0;
        QByteArray bytes;
    };

    QString kind; // for the figures and a fault's report
    QList<Piece> pieces;
    Ending ending = Ending::AwaitReply;
    Expect expect = Expect::AnyReply;
    // A show or hide that, answered, sets this state: +1 shown, -1 hidden, 0 neither.
    int sets = 0;

    QByteArray bytes() const;
};

// The exact bytes of each reply the control server sends.
QList<QByteArray> serverReplies();
// Whether a reply (all the bytes read until the server closed) is what `request` may get.
// Empty when it is, else why not.
QString judgeReply(const FloodRequest &request, const QByteArray &reply);

// Makes the flood's requests from a seed: valid routes (never one that stops the host), random
// bytes, mutated requests, Origin and Host variants, resets and slow clients.
class RequestMaker {
public:
    RequestMaker(quint64 seed, quint16 port);

    FloodRequest next();
    // The request kinds the mix is drawn from, and one request of the named kind.
    static QStringList kinds();
    FloodRequest make(const QString &kind);

    // A well-formed request for `target` with this server's Host.
    QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &extra = {}) const;

private:
    FloodRequest valid();
    FloodRequest randomBytes();
    FloodRequest mutated();
    FloodRequest hostVariant();
    FloodRequest slow();
    QByteArray mutate(QByteArray bytes);
    int below(int bound);

    std::mt19937_64 m_random;
    quint16 m_port;
};

// A request whose head would reach the route that stops the host.
bool reachesKill(const QByteArray &bytes);

} // namespace zorv::flood
