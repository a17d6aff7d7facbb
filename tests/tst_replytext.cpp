// The one function every reply error text and log line passes through before anyone sees it.
#include "replytext.h"

#include <QTest>

using zorv::http::withoutQueryValues;

class ReplyTextTest : public QObject {
    Q_OBJECT
private slots:
    void queryValuesAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Qt's text for a refused sign-in")
            << u"Error transferring http://127.0.0.1:37548/cloud/signin?email=ana%40zorv.es&password=secreto1 - "
               u"server replied: Unauthorized"_qs
            << u"Error transferring http://127.0.0.1:37548/cloud/signin?email=&password= - server replied: Unauthorized"_qs;
        QTest::newRow("address at the end")
            << u"failed: http://h/cloud/signup?email=a%40b.c&password=x"_qs << u"failed: http://h/cloud/signup?email=&password="_qs;
        QTest::newRow("address alone") << u"http://h/p?a=1"_qs << u"http://h/p?a="_qs;
        QTest::newRow("bare request target") << u"POST /cloud/signin?password=hunter22 refused"_qs
                                             << u"POST /cloud/signin?password= refused"_qs;
        QTest::newRow("two addresses")
            << u"ws://h/runs/r1/events?since=4 then http://h/x?token=abc&n=2"_qs
            << u"ws://h/runs/r1/events?since= then http://h/x?token=&n="_qs;
        QTest::newRow("value holding a Unicode space is cut whole")
            << u"http://h/cloud/signin?password=dos\u3000palabras&email=a next"_qs
            << u"http://h/cloud/signin?password=&email= next"_qs;
        QTest::newRow("decoded non-ASCII value") << u"http://h/s?password=contraseña!"_qs << u"http://h/s?password="_qs;
        QTest::newRow("encoded separators stay inside the value")
            << u"http://h/s?password=a%26b%3Dc%23d&e=f"_qs << u"http://h/s?password=&e="_qs;
        QTest::newRow("semicolon separates pairs") << u"http://h/s?a=1;b=2"_qs << u"http://h/s?a=;b="_qs;
        QTest::newRow("fragment kept") << u"http://h/s?a=1#top"_qs << u"http://h/s?a=#top"_qs;
        QTest::newRow("empty value") << u"http://h/s?a=&b=2"_qs << u"http://h/s?a=&b="_qs;
        QTest::newRow("line ends close an address")
            << u"http://h/s?a=1\nnext?line=ok\r\nx"_qs << u"http://h/s?a=\nnext?line=\r\nx"_qs;
        QTest::newRow("tab closes an address") << u"http://h/s?a=1\tb"_qs << u"http://h/s?a=\tb"_qs;
        // What holds no query is left as it is.
        QTest::newRow("no query") << u"Connection refused"_qs << u"Connection refused"_qs;
        QTest::newRow("address without a query") << u"Error transferring http://h/cloud/ - server replied: Not Found"_qs
                                                 << u"Error transferring http://h/cloud/ - server replied: Not Found"_qs;
        QTest::newRow("question without parameters") << u"Is the service up? a = b"_qs << u"Is the service up? a = b"_qs;
        QTest::newRow("names without values") << u"http://h/s?flag&other"_qs << u"http://h/s?flag&other"_qs;
        QTest::newRow("empty") << QString() << QString();
    }

    void queryValuesAreCut()
    {
        QFETCH(QString, text);
        QTEST(withoutQueryValues(text), "expected");
    }
};

QTEST_APPLESS_MAIN(ReplyTextTest)
#include "tst_replytext.moc"
