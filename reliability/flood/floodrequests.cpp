#include "floodrequests.h"

#include "requesthead.h"

namespace zorv::flood {
namespace {

QByteArray reply(const QByteArray &statusLine, const QByteArray &body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const QByteArray okReply = reply("200 OK", R"({"ok":true})");
const QByteArray shownReply = reply("200 OK", R"({"ok":true,"visible":true})");
const QByteArray hiddenReply = reply("200 OK", R"({"ok":true,"visible":false})");
const QByteArray notFoundReply = reply("404 Not Found", R"({"ok":false,"error":"not found"})");
const QByteArray forbiddenReply = reply("403 Forbidden", R"({"ok":false,"error":"forbidden"})");
const QByteArray badRequestReply = reply("400 Bad Request", R"({"ok":false,"error":"bad request"})");
const QByteArray tooLargeReply = reply("431 Request Header Fields Too Large", R"({"ok":false,"error":"bad request"})");

// Routes the host serves and near misses of them, the stopping route only in forms that miss it.
const QList<std::pair<QByteArray, FloodRequest::Expect>> &routes()
{
    using Expect = FloodRequest::Expect;
    static const QList<std::pair<QByteArray, Expect>> list{
        {"/health", Expect::Health},        {"/health?probe=1", Expect::Health}, {"/ui/status", Expect::Status},
        {"/ui/status?x=1&y", Expect::Status}, {"/ui/show", Expect::Ok},         {"/ui/hide", Expect::Ok},
        {"/ui/show?now", Expect::Ok},       {"/kill/", Expect::NotFound},       {"/KILL", Expect::NotFound},
        {"/Kill", Expect::NotFound},        {"/kill/x", Expect::NotFound},      {"/ui/status/", Expect::NotFound},
        {"/UI/STATUS", Expect::NotFound},   {"/", Expect::NotFound},            {"", Expect::NotFound},
        {"?/health", Expect::NotFound},     {"/health/", Expect::NotFound},     {"*", Expect::NotFound},
        {"http://127.0.0.1/health", Expect::NotFound},
    };
    return list;
}

const QList<QByteArray> methods{"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH", "BREW"};

} // namespace

QByteArray FloodRequest::bytes() const
{
    QByteArray all;
    for (const Piece &piece : pieces)
        all += piece.bytes;
    return all;
}

QList<QByteArray> serverReplies()
{
    return {okReply, shownReply, hiddenReply, notFoundReply, forbiddenReply, badRequestReply, tooLargeReply};
}

QString judgeReply(const FloodRequest &request, const QByteArray &reply)
{
    using Expect = FloodRequest::Expect;
    if (!reply.isEmpty() && !serverReplies().contains(reply))
        return QStringLiteral("a reply that is none of the server's: %1").arg(QString::fromLatin1(reply.left(300).toPercentEncoding(" {}:\",/")));
    if (request.expect == Expect::NoReply && !reply.isEmpty())
        return QStringLiteral("an answer to a client that never finished its head");
    // A request the server had no room for is dropped unanswered; any answer it gets is exact.
    if (request.ending != FloodRequest::Ending::AwaitReply || request.expect == Expect::AnyReply || reply.isEmpty())
        return {};
    const auto wanted = [&]() -> QList<QByteArray> {
        switch (request.expect) {
        case Expect::Health:
        case Expect::Ok:
            return {okReply};
        case Expect::Status:
            return {shownReply, hiddenReply};
        case Expect::NotFound:
            return {notFoundReply};
        case Expect::Forbidden:
            return {forbiddenReply};
        case Expect::BadRequest:
            return {badRequestReply};
        case Expect::TooLarge:
            return {tooLargeReply};
        case Expect::NoReply:
            return {};
        case Expect::AnyReply:
            break;
        }
        return serverReplies();
    }();
    if (!wanted.contains(reply))
        return QStringLiteral("the wrong reply: %1").arg(QString::fromLatin1(reply.mid(reply.indexOf("\r\n\r\n") + 4)));
    return {};
}

bool reachesKill(const QByteArray &bytes)
{
    const RequestHead head = parseRequestHead(bytes);
    if (head.outcome != RequestHead::Outcome::Complete)
        return false;
    const qsizetype query = head.target.indexOf('?');
    return (query < 0 ? head.target : head.target.left(query)) == "/kill";
}

RequestMaker::RequestMaker(quint64 seed, quint16 port) : m_random(seed), m_port(port) {}

int RequestMaker::below(int bound)
{
    return int(std::uniform_int_distribution<int>(0, bound - 1)(m_random));
}

QByteArray RequestMaker::request(const QByteArray &method, const QByteArray &target, const QByteArray &extra) const
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n" + extra + "\r\n";
}

QStringList RequestMaker::kinds()
{
    return {QStringLiteral("valid"),       QStringLiteral("random"),       QStringLiteral("mutated"),
            QStringLiteral("host"),        QStringLiteral("cut"),          QStringLiteral("reset"),
            QStringLiteral("pipelined"),   QStringLiteral("many fields"),  QStringLiteral("past 16 KB"),
            QStringLiteral("tls hello"),   QStringLiteral("slow"),         QStringLiteral("pieces")};
}

FloodRequest RequestMaker::next()
{
    // Mostly quick requests; a slow client now and then (each holds its socket for seconds).
    const int draw = below(1000);
    if (draw < 400)
        return valid();
    if (draw < 520)
        return randomBytes();
    if (draw < 700)
        return mutated();
    if (draw < 800)
        return hostVariant();
    if (draw < 997) {
        static const QStringList others{QStringLiteral("cut"),         QStringLiteral("reset"),
                                        QStringLiteral("pipelined"),   QStringLiteral("many fields"),
                                        QStringLiteral("past 16 KB"),  QStringLiteral("tls hello"),
                                        QStringLiteral("pieces")};
        return make(others[below(int(others.size()))]);
    }
    return slow();
}

FloodRequest RequestMaker::make(const QString &kind)
{
    if (kind == u"valid")
        return valid();
    if (kind == u"random")
        return randomBytes();
    if (kind == u"mutated")
        return mutated();
    if (kind == u"host")
        return hostVariant();
    if (kind == u"slow")
        return slow();

    FloodRequest request;
    request.kind = kind;
    const auto &[target, expect] = routes()[below(int(routes().size()))];
    if (kind == u"cut") {
        // Part of a request, then gone.
        const QByteArray whole = this->request(methods[below(int(methods.size()))], target);
        request.pieces = {{0, whole.left(below(int(whole.size())))}};
        request.ending = FloodRequest::Ending::Close;
    } else if (kind == u"reset") {
        const QByteArray whole = this->request("GET", target);
        request.pieces = {{0, whole.left(1 + below(int(whole.size())))}};
        request.ending = FloodRequest::Ending::Reset;
    } else if (kind == u"pipelined") {
        // Only the first is answered; the hide after it is never acted on.
        request.pieces = {{0, this->request("GET", "/health") + this->request("GET", "/ui/hide") + this->request("GET", "/kill/")}};
        request.expect = FloodRequest::Expect::Health;
    } else if (kind == u"many fields") {
        QByteArray fields;
        for (int i = 0; i < 10000; ++i)
            fields += "X-" + QByteArray::number(i) + ": v\r\n";
        request.pieces = {{0, this->request("GET", "/health", fields)}};
        request.expect = FloodRequest::Expect::TooLarge;
    } else if (kind == u"past 16 KB") {
        request.pieces = {{0, this->request("GET", "/health", "X-Big: " + QByteArray(17 * 1024, 'b') + "\r\n")}};
        request.expect = FloodRequest::Expect::TooLarge;
    } else if (kind == u"tls hello") {
        // The start of a TLS 1.2 client hello.
        request.pieces = {{0, QByteArray::fromHex("16030100c4010000c00303") + QByteArray(32, '\x5a') +
                                  QByteArray::fromHex("000020c02bc02fc02cc030cca9cca8c013c014009c009d002f0035")}};
        request.expect = FloodRequest::Expect::BadRequest;
    } else if (kind == u"pieces") {
        // A valid request in small pieces, a few milliseconds apart.
        const QByteArray whole = this->request(methods[below(int(methods.size()))], target);
        for (qsizetype at = 0; at < whole.size();) {
            const qsizetype length = 1 + below(8);
            request.pieces << FloodRequest::Piece{below(4), whole.mid(at, length)};
            at += length;
        }
        request.expect = expect;
        request.sets = target.startsWith("/ui/show") ? 1 : target.startsWith("/ui/hide") ? -1 : 0;
    }
    return request;
}

FloodRequest RequestMaker::valid()
{
    FloodRequest request;
    request.kind = QStringLiteral("valid");
    const auto &[target, expect] = routes()[below(int(routes().size()))];
    request.pieces = {{0, this->request(methods[below(int(methods.size()))], target,
                                        below(2) ? QByteArray("User-Agent: flood\r\nAccept: */*\r\n") : QByteArray())}};
    request.expect = expect;
    request.sets = target.startsWith("/ui/show") ? 1 : target.startsWith("/ui/hide") ? -1 : 0;
    return request;
}

FloodRequest RequestMaker::randomBytes()
{
    FloodRequest request;
    request.kind = QStringLiteral("random");
    QByteArray bytes(1 + below(2000), Qt::Uninitialized);
    for (char &c : bytes)
        c = char(below(256));
    if (reachesKill(bytes))
        bytes.prepend('\x01');
    request.pieces = {{0, bytes}};
    // Bytes that never end a line wait for more; the client closes, as a real one would.
    request.ending = below(4) ? FloodRequest::Ending::AwaitReply : FloodRequest::Ending::Close;
    if (request.ending == FloodRequest::Ending::AwaitReply)
        request.pieces.last().bytes += "\r\n\r\n";
    return request;
}

QByteArray RequestMaker::mutate(QByteArray bytes)
{
    const int changes = 1 + below(4);
    for (int i = 0; i < changes && !bytes.isEmpty(); ++i) {
        const int at = below(int(bytes.size()));
        switch (below(7)) {
        case 0: // a bit flip
            bytes[at] = char(bytes[at] ^ (1 << below(8)));
            break;
        case 1:
            bytes.insert(at, '\r');
            break;
        case 2:
            bytes.insert(at, '\n');
            break;
        case 3:
            bytes.insert(at, '\0');
            break;
        case 4: // a cut in the middle
            bytes.remove(at, below(int(bytes.size()) - at + 1));
            break;
        case 5: // a byte repeated
            bytes.insert(at, QByteArray(1 + below(64), bytes[at]));
            break;
        case 6: // a blank or tab
            bytes.insert(at, below(2) ? ' ' : '\t');
            break;
        }
    }
    return bytes;
}

FloodRequest RequestMaker::mutated()
{
    FloodRequest request;
    request.kind = QStringLiteral("mutated");
    const auto &[target, expect] = routes()[below(int(routes().size()))];
    QByteArray bytes;
    do {
        bytes = mutate(this->request(methods[below(int(methods.size()))], target,
                                     below(2) ? QByteArray("Origin: null\r\n") : QByteArray()));
    } while (reachesKill(bytes));
    // A mutation may have removed the blank line: the client gives up after writing, as a cut one.
    request.pieces = {{0, bytes}};
    request.ending = parseRequestHead(bytes).outcome == RequestHead::Outcome::Incomplete ? FloodRequest::Ending::Close
                                                                                         : FloodRequest::Ending::AwaitReply;
    return request;
}

FloodRequest RequestMaker::hostVariant()
{
    using Expect = FloodRequest::Expect;
    FloodRequest request;
    request.kind = QStringLiteral("host");
    const QByteArray port = QByteArray::number(m_port);
    static const QList<std::pair<QByteArray, int>> variants{
        {"Host: 127.0.0.1:PORT\r\n", 200},
        {"Host: localhost:PORT\r\n", 200},
        {"", 200},
        {"Host: 127.0.0.1\r\n", 403},
        {"Host: localhost\r\n", 403},
        {"Host: attacker.example:PORT\r\n", 403},
        {"Host: 127.0.0.1:1\r\n", 403},
        {"Host: [::1]:PORT\r\n", 403},
        {"Host: 127.0.0.1:PORT\r\nOrigin: https://example.com\r\n", 403},
        {"Host: 127.0.0.1:PORT\r\nOrigin: null\r\n", 403},
        {"Origin: http://127.0.0.1:PORT\r\n", 403},
        {"Host: 127.0.0.1:PORT\r\nHost: attacker.example\r\n", 400},
        {"Host : 127.0.0.1:PORT\r\n", 400},
    };
    const auto &[fields, status] = variants[below(int(variants.size()))];
    const QByteArray target = below(2) ? "/ui/status" : "/health";
    request.pieces = {{0, "GET " + target + " HTTP/1.1\r\n" + QByteArray(fields).replace("PORT", port) + "\r\n"}};
    request.expect = status == 200 ? (target == "/health" ? Expect::Health : Expect::Status)
                     : status == 403 ? Expect::Forbidden
                                     : Expect::BadRequest;
    return request;
}

FloodRequest RequestMaker::slow()
{
    // A byte a second: the server gives up on it (or makes room for a newcomer) long before the end.
    FloodRequest request;
    request.kind = QStringLiteral("slow");
    const QByteArray whole = this->request("GET", "/ui/hide");
    for (qsizetype i = 0; i < whole.size(); ++i)
        request.pieces << FloodRequest::Piece{i == 0 ? 0 : 1000, whole.mid(i, 1)};
    request.expect = FloodRequest::Expect::NoReply;
    return request;
}

} // namespace zorv::flood
