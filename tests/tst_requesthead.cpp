#include "requesthead.h"

#include <QTest>

using namespace zorv;
using Outcome = RequestHead::Outcome;

Q_DECLARE_METATYPE(RequestHead::Outcome)

namespace {

// A head of exactly `size` bytes, blank line included.
QByteArray headOfSize(qsizetype size)
{
    const QByteArray start = "GET /health HTTP/1.1\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'p') + end;
}

QByteArray withFields(int count)
{
    QByteArray head = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-" + QByteArray::number(i) + ": v\r\n";
    return head + "\r\n";
}

QByteArrayList numberedFields(int count)
{
    QByteArrayList fields;
    for (int i = 0; i < count; ++i)
        fields << "x-" + QByteArray::number(i) + "=v";
    return fields;
}

QByteArrayList fieldTexts(const RequestHead &head)
{
    QByteArrayList texts;
    for (const auto &[name, value] : head.fields)
        texts << name + '=' + value;
    return texts;
}

} // namespace

class RequestHeadTest : public QObject {
    Q_OBJECT
private slots:
    void heads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<int>("size"); // -1: the whole input

        const auto complete = [](const char *name, const QByteArray &bytes, const QByteArray &method,
                                 const QByteArray &target, const QByteArrayList &fields, int size = -1) {
            QTest::newRow(name) << bytes << Outcome::Complete << method << target << fields << size;
        };
        const auto refused = [](const char *name, const QByteArray &bytes, Outcome outcome) {
            QTest::newRow(name) << bytes << outcome << QByteArray() << QByteArray() << QByteArrayList() << 0;
        };

        complete("plain GET", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", "GET", "/health",
                 {"host=127.0.0.1:1"});
        complete("no fields", "DELETE /ui/hide HTTP/1.0\r\n\r\n", "DELETE", "/ui/hide", {});
        complete("a body is not part of it", "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "POST", "/x",
                 {"content-length=3"}, 39);
        complete("pipelined: only the first", "GET /a HTTP/1.1\r\n\r\nGET /kill HTTP/1.1\r\n\r\n", "GET", "/a", {}, 19);
        complete("empty target", "GET  HTTP/1.1\r\n\r\n", "GET", "", {});
        complete("query kept", "GET /ui/status?x=1&y HTTP/1.1\r\n\r\n", "GET", "/ui/status?x=1&y", {});
        complete("blanks around a value go, tabs inside stay", "GET / HTTP/1.1\r\nX-A: \t a\tb \t\r\n\r\n", "GET", "/",
                 {"x-a=a\tb"});
        complete("names in lower case", "GET / HTTP/1.1\r\nHoSt: h\r\nORIGIN: o\r\n\r\n", "GET", "/",
                 {"host=h", "origin=o"});
        complete("empty value", "GET / HTTP/1.1\r\nX-E:\r\n\r\n", "GET", "/", {"x-e="});
        complete("a repeated field other than Host", "GET / HTTP/1.1\r\nX-A: 1\r\nX-A: 2\r\n\r\n", "GET", "/",
                 {"x-a=1", "x-a=2"});
        complete("bytes above ASCII in a value", "GET / HTTP/1.1\r\nX: caf\xc3\xa9\r\n\r\n", "GET", "/",
                 {QByteArray("x=caf\xc3\xa9")});
        complete("the HTTP/2 preface is one more unknown route", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "PRI", "*", {}, 18);
        complete("at the size limit", headOfSize(RequestHead::maxBytes), "GET", "/health",
                 {"x-pad=" + QByteArray(RequestHead::maxBytes - 33, 'p')});
        complete("the most fields", withFields(RequestHead::maxFields), "GET", "/",
                 numberedFields(RequestHead::maxFields));

        const auto incomplete = [](const char *name, const QByteArray &bytes) {
            QTest::newRow(name) << bytes << Outcome::Incomplete << QByteArray() << QByteArray() << QByteArrayList() << 0;
        };
        incomplete("nothing yet", "");
        incomplete("half a request line", "GET /hea");
        incomplete("a CR whose LF may come", "GET / HTTP/1.1\r");
        incomplete("fields without their blank line", "GET / HTTP/1.1\r\nHost: a\r\n");
        incomplete("a long line below the limit", "GET /" + QByteArray(5000, 'a'));

        refused("line feeds alone", "GET / HTTP/1.1\n\n", Outcome::Malformed);
        refused("a line feed alone after the fields", "GET / HTTP/1.1\r\nHost: a\n\r\n", Outcome::Malformed);
        refused("a bare CR", "GET / HTTP/1.1\rX", Outcome::Malformed);
        refused("a NUL in the target", QByteArray("GET /he\0alth HTTP/1.1\r\n\r\n", 25), Outcome::Malformed);
        refused("a NUL before any line ends", QByteArray("GET /he\0", 8), Outcome::Malformed);
        refused("control bytes", "\x01\x02 garbage\r\n\r\n", Outcome::Malformed);
        refused("DEL in a value", "GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n", Outcome::Malformed);
        refused("an empty first line", "\r\n\r\n", Outcome::Malformed);
        refused("two blanks after the method", "GET  /x HTTP/1.1\r\n\r\n", Outcome::Malformed);
        refused("a blank after the version", "GET /x HTTP/1.1 \r\n\r\n", Outcome::Malformed);
        refused("no version", "GET /x\r\n\r\n", Outcome::Malformed);
        refused("a version in lower case", "GET / http/1.1\r\n\r\n", Outcome::Malformed);
        refused("a version of three digits", "GET / HTTP/1.10\r\n\r\n", Outcome::Malformed);
        refused("a tab in the target", "GET /a\tb HTTP/1.1\r\n\r\n", Outcome::Malformed);
        refused("a method that is not a token", "G(T / HTTP/1.1\r\n\r\n", Outcome::Malformed);
        refused("a blank before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", Outcome::Malformed);
        refused("a folded line", "GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", Outcome::Malformed);
        refused("a line without a colon", "GET / HTTP/1.1\r\nNonsense\r\n\r\n", Outcome::Malformed);
        refused("an empty name", "GET / HTTP/1.1\r\n: v\r\n\r\n", Outcome::Malformed);
        refused("two Host fields", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nhost: evil\r\n\r\n", Outcome::Malformed);
        refused("a TLS hello", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), Outcome::Malformed);

        refused("one byte past the size limit", headOfSize(RequestHead::maxBytes + 1), Outcome::TooLarge);
        refused("no blank line within the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), Outcome::TooLarge);
        refused("a CR as the last byte the limit allows",
                headOfSize(RequestHead::maxBytes).chopped(4) + "ppp\r\n\r\n", Outcome::TooLarge);
        refused("one field too many", withFields(RequestHead::maxFields + 1), Outcome::TooLarge);
        refused("ten thousand fields", withFields(10000), Outcome::TooLarge);
    }

    void heads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, outcome);
        QFETCH(int, size);
        const RequestHead head = parseRequestHead(bytes);
        QCOMPARE(head.outcome, outcome);
        QTEST(head.method, "method");
        QTEST(head.target, "target");
        QTEST(fieldTexts(head), "fields");
        QCOMPARE(head.size, size < 0 ? bytes.size() : size);
    }

    // The verdict on the first bytes holds for all of them, so a connection may read the head
    // again with every piece that comes in.
    void aVerdictOnAPrefixHolds_data() { heads_data(); }

    void aVerdictOnAPrefixHolds()
    {
        QFETCH(QByteArray, bytes);
        const RequestHead whole = parseRequestHead(bytes);
        // Every length for short inputs; for long ones a stride, and the last bytes one by one.
        QList<qsizetype> lengths;
        const qsizetype step = bytes.size() > 2000 ? 61 : 1;
        for (qsizetype length = 0; length < bytes.size() - 8; length += step)
            lengths << length;
        for (qsizetype length = std::max<qsizetype>(0, bytes.size() - 8); length <= bytes.size(); ++length)
            lengths << length;
        for (const qsizetype length : lengths) {
            const RequestHead part = parseRequestHead(QByteArrayView(bytes).first(length));
            if (part.outcome != Outcome::Incomplete)
                QVERIFY2(part == whole, qPrintable(QStringLiteral("after %1 of %2 bytes").arg(length).arg(bytes.size())));
        }
    }
};

QTEST_APPLESS_MAIN(RequestHeadTest)
#include "tst_requesthead.moc"
