#include "flood.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorv::flood {
namespace {

// No client of the flood may stay longer: the server ends a connection that has not sent its
// head within ten seconds.
constexpr int clientDeadlineMs = 20000;
constexpr int probeDeadlineMs = 2000;

// One /health request on a blocking socket; the reply, or empty when it failed or took too long.
QByteArray askHealth(quint16 port, const QByteArray &request)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(probeDeadlineMs);
    const auto waitFor = [&](short events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{socket, events, 0};
        return left.count() > 0 && ::poll(&entry, 1, int(left.count())) == 1;
    };
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[1024];
        while (waitFor(POLLIN)) {
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0) {
                if (got < 0)
                    reply.clear();
                ::close(socket);
                return reply;
            }
            reply.append(buffer, got);
        }
    }
    ::close(socket);
    return {}; // no end within the deadline
}

} // namespace

double FloodFigures::probePercentile(double fraction) const
{
    if (probeMs.isEmpty())
        return 0;
    QList<double> sorted = probeMs;
    std::sort(sorted.begin(), sorted.end());
    const auto at = qsizetype(std::ceil(fraction * double(sorted.size()))) - 1;
    return sorted[std::clamp<qsizetype>(at, 0, sorted.size() - 1)];
}

struct Flood::Client {
    FloodRequest request;
    QTcpSocket *socket = nullptr;
    qsizetype piece = 0;
    QByteArray reply;
    bool done = false;
};

Flood::Flood(FloodOptions options, QObject *parent)
    : QObject(parent), m_options(options), m_maker(options.seed, options.port)
{
}

Flood::~Flood()
{
    m_probeStop = true;
    if (m_probe.joinable())
        m_probe.join();
}

FloodFigures Flood::run()
{
    m_figures = {};
    m_clock.start();
    m_probeStop = false;
    m_probe = std::thread([this] { probe(); });
    QTimer::singleShot(0, this, &Flood::launch);
    m_loop.exec();
    m_probeStop = true;
    m_probe.join();
    m_figures.ms = m_clock.elapsed();
    m_figures.probeMs = m_probeMs;
    m_figures.probesLost = m_probesLost;
    for (const QString &text : std::as_const(m_probeFaults))
        fault(text);
    return m_figures;
}

void Flood::probe()
{
    const QByteArray request = m_maker.request("GET", "/health");
    const QByteArray okReply = serverReplies().first();
    auto next = std::chrono::steady_clock::now();
    while (!m_probeStop) {
        const auto begun = std::chrono::steady_clock::now();
        const QByteArray reply = askHealth(m_options.port, request);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        if (reply == okReply) {
            m_probeMs << ms;
        } else {
            ++m_probesLost;
            if (m_probeFaults.size() < 5)
                m_probeFaults << QStringLiteral("probe %1 lost after %2 ms: %3")
                                     .arg(m_probeMs.size() + m_probesLost)
                                     .arg(ms, 0, 'f', 1)
                                     .arg(reply.isEmpty() ? QStringLiteral("no reply") : QString::fromLatin1(reply.left(80)));
        }
        next += std::chrono::milliseconds(m_options.probeIntervalMs);
        while (!m_probeStop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Flood::launch()
{
    if (m_clock.elapsed() > m_options.timeLimitMs && !m_stopping) {
        m_stopping = true;
        m_figures.timedOut = m_started < m_options.requests;
    }
    while (!m_stopping && m_inFlight < m_options.sockets && m_started < m_options.requests)
        start(m_maker.next());
    if (m_inFlight == 0 && (m_stopping || m_started >= m_options.requests))
        m_loop.quit();
}

void Flood::start(FloodRequest request)
{
    ++m_started;
    ++m_inFlight;
    m_figures.mostAtOnce = std::max(m_figures.mostAtOnce, m_inFlight);
    auto *client = new Client;
    client->request = std::move(request);
    client->socket = new QTcpSocket(this);
    QTcpSocket *socket = client->socket;
    connect(socket, &QTcpSocket::connected, this, [this, client] { sendNext(client); });
    connect(socket, &QTcpSocket::readyRead, this, [client] { client->reply += client->socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, client] { finish(client); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::SocketTimeoutError)
            fault(QStringLiteral("a %1 client could not connect: %2").arg(client->request.kind, client->socket->errorString()));
        finish(client);
    });
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, client] {
        if (client->done)
            return;
        fault(QStringLiteral("a %1 client was still connected after %2 s").arg(client->request.kind).arg(clientDeadlineMs / 1000));
        finish(client);
    });
    deadline->start(clientDeadlineMs);
    socket->connectToHost(QHostAddress::LocalHost, m_options.port);
}

void Flood::sendNext(Client *client)
{
    QTcpSocket *socket = client->socket;
    const auto &pieces = client->request.pieces;
    while (client->piece < pieces.size()) {
        const FloodRequest::Piece &piece = pieces[client->piece];
        if (piece.delayMs > 0 && client->piece > 0) {
            // The pause before this piece; the piece goes out when it is over.
            const qsizetype index = client->piece;
            QTimer::singleShot(piece.delayMs, socket, [this, client, index] {
                if (client->done || client->piece != index)
                    return;
                client->socket->write(client->request.pieces[index].bytes);
                ++client->piece;
                sendNext(client);
            });
            return;
        }
        socket->write(piece.bytes);
        ++client->piece;
    }
    switch (client->request.ending) {
    case FloodRequest::Ending::AwaitReply:
        return; // the server closes when it has answered
    case FloodRequest::Ending::Close:
        socket->flush();
        socket->disconnectFromHost();
        return;
    case FloodRequest::Ending::Reset: {
        socket->flush();
        const linger abortive{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        socket->abort();
        finish(client);
        return;
    }
    }
}

void Flood::finish(Client *client)
{
    if (client->done)
        return;
    client->done = true;
    if (client->socket->isOpen())
        client->reply += client->socket->readAll();
    const QString problem = judgeReply(client->request, client->reply);
    if (!problem.isEmpty())
        fault(QStringLiteral("%1 client, request %2: %3")
                  .arg(client->request.kind,
                       QString::fromLatin1(client->request.bytes().left(120).toPercentEncoding(" /:?=&")), problem));
    ++m_figures.requests;
    ++m_figures.perKind[client->request.kind];
    if (!client->reply.isEmpty())
        ++m_figures.answered;
    else if (client->request.ending == FloodRequest::Ending::AwaitReply &&
             client->request.expect != FloodRequest::Expect::NoReply)
        ++m_figures.unanswered;
    client->socket->disconnect(this);
    client->socket->abort();
    // Gone with its socket, and with it the socket's timers, after the signal that ended it.
    connect(client->socket, &QObject::destroyed, this, [this, client] {
        delete client;
        --m_inFlight;
        launch();
    });
    client->socket->deleteLater();
}

void Flood::fault(const QString &text)
{
    ++m_figures.faults;
    if (m_figures.faultReports.size() < m_options.maxFaults)
        m_figures.faultReports << text;
}

} // namespace zorv::flood
