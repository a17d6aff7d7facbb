/*
 * Follows console output from a job's pieces to the screen. Pieces pass through McpInstallJob's
 * output rule or go straight into a ConsoleLog, a ConsoleDisplay reveals the log frame by frame,
 * and ConsoleView.qml shows the result in a window. Revealed characters are first in flight as
 * items of the display's flight model and then become plain text. Most display tests pass the time
 * to advance() as a number, so they wait for no clock; the window test runs in real time. A log is
 * declared before the display that reads it, so the display is destroyed first.
 */
#include "consoledisplay.h"
#include "consolelog.h"
#include "mcpinstalljob.h"
#include "pagemodules.h"
#include "terminaltext.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;

namespace {

// The job's output rule without a service: pieces go through appendOutput as they would arrive.
QString logOf(const QStringList &pieces)
{
    // Escape sequences may continue from one piece to the next, so one job takes all the pieces of
    // a row, and a new job per call keeps rows apart.
    McpInstallJob job(nullptr, nullptr);
    for (const QString &piece : pieces)
        job.appendOutput(piece);
    return job.log()->text();
}

// Numbers start at 0 in every call, so the prefix tells batches apart: "live" with 5 gives "live
// 0" to "live 4". Each line is ended, which leaves no open line for the next batch to join.
void appendLines(ConsoleLog &log, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        log.append(u"%1 %2\n"_qs.arg(prefix).arg(i));
}

// How far the console's list is from its bottom, in pixels.
qreal distanceToBottom(QQuickItem *lines)
{
    // contentY plus the height is the view's lower edge in content coordinates. With 1000 of
    // content and a view of 100 at 872, this gives 1000 - 972 = 28. It goes below zero when the
    // content is shorter than the view.
    return lines->property("contentHeight").toReal()
           - (lines->property("contentY").toReal() + lines->height());
}

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

} // namespace

class ConsoleTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so the modules are registered before the view
    // test loads its QML.
    void initTestCase() { registerPageModules(); }

    void output_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("log");
        // A piece without a line feed is given one, while a piece that already ends in one gets no
        // second.
        QTest::newRow("each piece ends a line") << QStringList{"a", "b\n"} << "a\nb\n";
        // An empty piece must not count as an unended line, or the log would start with a blank
        // one.
        QTest::newRow("empty pieces add nothing") << QStringList{"", "x\n", ""} << "x\n";
        QTest::newRow("colours") << QStringList{"\x1b[36m▶ Ready\x1b[0m\n"} << "▶ Ready\n";
        QTest::newRow("private modes") << QStringList{"\x1b[?25lhidden caret\x1b[?25h\n"} << "hidden caret\n";
        // Cursor moves and line clears are removed, not carried out: the 50% stays and 100%
        // follows it on the same line.
        QTest::newRow("clear line and move") << QStringList{"50%\x1b[2K\x1b[1G100%\n"} << "50%100%\n";
        // The literal is split after \x07 because a hex escape takes in every hex digit that
        // follows, and "done" begins with one.
        QTest::newRow("OSC title with BEL") << QStringList{"\x1b]0;npm install\x07" "done\n"} << "done\n";
        // The link's target goes with its escape sequence, while the text between the two
        // sequences stays.
        QTest::newRow("OSC link with ST") << QStringList{"see \x1b]8;;https://x.y\x1b\\docs\x1b]8;;\x1b\\ now\n"} << "see docs now\n";
        QTest::newRow("charset choice") << QStringList{"\x1b(Bplain\n"} << "plain\n";
        // "ok" still ends its line although its piece stops inside an escape. The "2m" that opens
        // the next piece belongs to that escape and must not show up as text.
        QTest::newRow("escape split across pieces") << QStringList{"ok\x1b[3", "2mgreen\x1b[0m\n"} << "ok\ngreen\n";
        QTest::newRow("OSC split across pieces") << QStringList{"a\x1b]0;ti", "tle\x07" "b\n"} << "a\nb\n";
        // A piece with nothing left after its escapes are removed counts as empty and adds no
        // line.
        QTest::newRow("piece of only an escape") << QStringList{"\x1b[0m", "x\n"} << "x\n";
        QTest::newRow("lone carriage return") << QStringList{"10%\r20%\r30%\n"} << "10%\n20%\n30%\n";
        QTest::newRow("CRLF is one line feed") << QStringList{"a\r\nb\r\n"} << "a\nb\n";
        // The line feed that opens the second piece completes the pair begun in the first, so no
        // blank line appears between a and b.
        QTest::newRow("CRLF split across pieces") << QStringList{"a\r", "\nb\n"} << "a\nb\n";
        // An escape between the two characters does not part them: they still make one line feed.
        QTest::newRow("CR, escape, LF") << QStringList{"a\r\x1b[K\nb\n"} << "a\nb\n";
        // The backspace is dropped without taking the "l" before it.
        QTest::newRow("bell and backspace dropped") << QStringList{"be\x07ll\b\n"} << "bell\n";
        QTest::newRow("replacement characters kept") << QStringList{"bad \uFFFD byte\n"} << "bad \uFFFD byte\n";
    }

    void output()
    {
        QFETCH(QStringList, pieces);
        QTEST(logOf(pieces), "log");
    }

    void logKeepsLines()
    {
        ConsoleLog log;
        // The tester checks the model's signals and indexes at each change and reports a broken
        // rule as a test failure.
        QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        log.append(u"one\ntw");
        QCOMPARE(log.lineCount(), 2);
        QCOMPARE(log.line(1), u"tw"_qs);
        log.append(u"o\nthree €\n");
        // The closing line feed does not start a fourth, empty line.
        QCOMPARE(log.lineCount(), 3);
        QCOMPARE(log.line(1), u"two"_qs);
        QCOMPARE(log.text(), u"one\ntwo\nthree €\n"_qs);
        // Lengths and positions count QString characters, not UTF-8 bytes: 4 + 4 + 8 = 16 here,
        // although the euro sign takes three bytes in UTF-8.
        QCOMPARE(log.length(), log.text().size());
        QCOMPARE(log.lineAt(0), 0);
        QCOMPARE(log.lineAt(3), 0); // the first line feed
        QCOMPARE(log.lineAt(4), 1);
        // The third line starts at 8, and "three " fills 8 to 13, which puts the euro sign at 14.
        QCOMPARE(log.characterAt(14), QChar(u'€'));
        QCOMPARE(log.data(log.index(2), ConsoleLog::TextRole).toString(), u"three €"_qs);
        log.clear();
        QCOMPARE(log.lineCount(), 0);
        QCOMPARE(log.length(), 0);
    }

    void linesAcrossChunks()
    {
        // Enough text for several chunks, and an open line that grows past the end of its chunk.
        ConsoleLog log;
        QString expected;
        for (int i = 0; i < 20000; ++i) {
            // The accented letter takes two bytes in UTF-8 and the euro sign three, so a mix-up of
            // byte and character positions would grow with each line.
            const QString line = u"line %1 of the output, with é and €\n"_qs.arg(i);
            log.append(line);
            expected += line;
        }
        const QString longPiece = repeated(u'x', 100000);
        for (int i = 0; i < 5; ++i) {
            log.append(longPiece);
            expected += longPiece;
        }
        log.append(u"\nlast\n");
        expected += u"\nlast\n"_qs;
        QCOMPARE(log.lineCount(), 20002);
        QCOMPARE(log.line(19999), u"line 19999 of the output, with é and €"_qs);
        QCOMPARE(log.line(20000).size(), 500000);
        QCOMPARE(log.line(20001), u"last"_qs);
        QCOMPARE(log.text(), expected);
        QCOMPARE(log.length(), expected.size());
        QCOMPARE(log.characterAt(expected.size() - 2), QChar(u't'));
        // The log may hold more bytes than its text needs in UTF-8, but fewer than three times as
        // many.
        QVERIFY(log.heldBytes() < 3 * expected.toUtf8().size());
    }

    // One frame reveals a quarter of the pending text, but at least 3 characters or whatever is
    // left. Of these, 40 at the most go in flight and the rest is plain at once: 1000 pending
    // gives 250 revealed, of which 250 - 40 = 210 are plain.
    void revealPace_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("revealed");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("1000 pending") << 1000 << 250 << 210;
        QTest::newRow("160 pending: all one by one") << 160 << 40 << 0;
        QTest::newRow("164 pending") << 164 << 41 << 1;
        QTest::newRow("a few: at least 3") << 5 << 3 << 0;
        QTest::newRow("fewer than 3") << 2 << 2 << 0;
    }

    void revealPace()
    {
        QFETCH(int, pending);
        QFETCH(int, revealed);
        QFETCH(int, atOnce);
        ConsoleLog log;
        ConsoleDisplay display;
        display.seed(1);
        // The log must be attached while it is empty: text that is already there at setLog() is
        // shown whole, without a reveal.
        display.setLog(&log);
        // The line feed counts as a pending character too, hence one letter fewer.
        log.append(repeated(u'x', pending - 1) + u'\n');
        QCOMPARE(display.revealed(), 0);
        QVERIFY(display.advance(1000));
        QCOMPARE(display.revealed(), revealed);
        QCOMPARE(display.plainEnd(), atOnce);
        // inFlight() counts revealed characters that are not yet plain, white space included:
        // "x\n" gives 2.
        QCOMPARE(display.inFlight(), revealed - atOnce);
    }

    void revealResolvesThenMerges()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        QAbstractItemModelTester tester(&display, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester flightTester(display.flight(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        display.seed(7);
        display.setLog(&log);
        log.append(u"ab c\n");
        display.advance(0); // 3 characters: a, b and a space
        QCOMPARE(display.revealed(), 3);
        QCOMPARE(display.flight()->rowCount(), 2); // white space has no block
        QVERIFY(!display.flight()->items().front().resolved);
        // A character resolves within MaxResolveMs of its reveal but stays in flight after that,
        // so plainEnd() has not moved yet.
        display.advance(ConsoleDisplay::MaxResolveMs);
        QVERIFY(display.flight()->items().front().resolved);
        QCOMPARE(display.plainEnd(), 0);
        display.advance(ConsoleDisplay::MaxResolveMs + ConsoleDisplay::MergeAfterResolveMs);
        // The first three characters were revealed at 0 and are due by now. The other two came a
        // frame later and may or may not have merged, so the check allows for more than 3.
        QVERIFY(display.plainEnd() >= 3);
        QCOMPARE(display.data(display.index(0), ConsoleDisplay::PlainRole).toString().left(2), u"ab"_qs);
        // Both conditions are needed: the last characters are still in flight after nothing is
        // pending.
        for (qint64 now = 400; display.hasPending() || display.inFlight() > 0; now += 16)
            display.advance(now);
        QCOMPARE(display.rowCount(), 1);
        QCOMPARE(display.data(display.index(0), ConsoleDisplay::PlainRole).toString(), u"ab c"_qs);
    }

    // A long reveal keeps the same few items for its characters in flight: a landed character's
    // item is taken by a later one, never destroyed and made again.
    void flightItemsAreUsedAgain()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        QAbstractItemModelTester flightTester(display.flight(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        display.seed(3);
        display.setLog(&log);
        // Rows that were taken away would show up as a removal or as a reset, so both signals are
        // watched.
        QSignalSpy removed(display.flight(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(display.flight(), &QAbstractItemModel::modelReset);
        // Neighbouring lines use different letters, so a slot that kept its old character after
        // moving to the next line would be caught. The text is 40 * 61 = 2440 characters long.
        for (int line = 0; line < 40; ++line)
            log.append(repeated(QChar(u'a' + line % 26), 60) + u'\n');
        int mostRows = 0;
        for (qint64 now = 0; display.hasPending() || display.inFlight() > 0; now += 16) {
            display.advance(now);
            const ConsoleFlight *flight = display.flight();
            mostRows = std::max(mostRows, flight->rowCount());
            int active = 0;
            // Free slots stay in the model as inactive rows, so rowCount() may exceed count(),
            // which must match the active ones.
            for (int row = 0; row < flight->rowCount(); ++row) {
                const QModelIndex slot = flight->index(row);
                if (!flight->data(slot, ConsoleFlight::ActiveRole).toBool())
                    continue;
                ++active;
                // A slot taken again shows its new character where it belongs.
                const int line = flight->data(slot, ConsoleFlight::LineRole).toInt();
                const int column = flight->data(slot, ConsoleFlight::ColumnRole).toInt();
                QCOMPARE(flight->data(slot, ConsoleFlight::CharacterRole).toString(), log.line(line).mid(column, 1));
            }
            QCOMPARE(active, flight->count());
        }
        QCOMPARE(display.plainEnd(), log.length());
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 0);
        // Without this lower bound the test would also pass if nothing had ever been in flight.
        QVERIFY(mostRows > 0);
        QVERIFY(mostRows <= ConsoleDisplay::MaxInFlight);
        // Far fewer items than characters went through them.
        QVERIFY(mostRows * 4 < log.length());
    }

    // Characters in flight are placed by column: the console's font gives every character the
    // same width.
    void theFontIsFixedPitch()
    {
        // QFontInfo describes the font that was really matched, not the one asked for, so a
        // missing font with a proportional substitute fails here.
        const QFont font = ConsoleDisplay::font();
        QVERIFY(QFontInfo(font).fixedPitch());
        const QFontMetricsF metrics(font);
        for (const QString &character : {u"i"_qs, u"W"_qs, u"."_qs, u"_"_qs, u"0"_qs})
            QCOMPARE(metrics.horizontalAdvance(character), metrics.horizontalAdvance(u"M"_qs));
        QCOMPARE(font.pixelSize(), ConsoleDisplay::FontPixelSize);
    }

    void atMost300InFlight()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        display.setLog(&log);
        // Frames 1 ms apart: nothing resolves, so only the cap keeps the flight short.
        log.append(repeated(u'y', 150));
        for (int frame = 0; frame < 60; ++frame) {
            display.advance(frame);
            QVERIFY(display.inFlight() <= ConsoleDisplay::MaxInFlight);
        }
        // The cap must not stall the reveal: the frames given are enough to show 150 characters,
        // and later 150 + 400 = 550.
        QCOMPARE(display.revealed(), 150);
        log.append(repeated(u'z', 400));
        for (int frame = 60; frame < 200; ++frame) {
            display.advance(frame);
            QVERIFY(display.inFlight() <= ConsoleDisplay::MaxInFlight);
        }
        QCOMPARE(display.revealed(), 550);
    }

    void hiddenWritesAtOnce()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        display.setLog(&log);
        log.append(u"first line\nsecond\n");
        // One frame shows a part of the 18 characters, so hiding meets both pending text and
        // characters in flight and has to finish both.
        display.advance(0);
        QVERIFY(display.hasPending());
        display.setDocumentVisible(false);
        QCOMPARE(display.revealed(), log.length());
        QCOMPARE(display.plainEnd(), log.length());
        QCOMPARE(display.inFlight(), 0);
        // While the document is hidden, appended text becomes plain without a call to advance().
        log.append(u"while hidden\n");
        QCOMPARE(display.plainEnd(), log.length());
        QCOMPARE(display.rowCount(), 3);
        display.setDocumentVisible(true);
        log.append(u"back\n");
        // Five characters are pending and a frame takes 3, which shows that the pace is back.
        display.advance(16);
        QVERIFY(display.revealed() < log.length());
    }

    void aDisplayOnAWrittenLogShowsItWhole()
    {
        ConsoleLog log;
        log.append(u"written while nobody looked\nand more\n");
        ConsoleDisplay display;
        display.setLog(&log);
        QCOMPARE(display.plainEnd(), log.length());
        QCOMPARE(display.rowCount(), 2);
        QCOMPARE(display.data(display.index(1), ConsoleDisplay::PlainRole).toString(), u"and more"_qs);
    }

    void aNewJobEmptiesTheDisplay()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        display.setLog(&log);
        log.append(u"old job\n");
        // Hiding writes the line at once, so that clear() has a finished row to remove.
        display.setDocumentVisible(false);
        QCOMPARE(display.rowCount(), 1);
        log.clear();
        QCOMPARE(display.rowCount(), 0);
        // A position left over from the old text would lie past the end of the emptied log.
        QCOMPARE(display.revealed(), 0);
    }

    // The install view left mid-install and opened again makes a new console on a written log;
    // output written while the window was hidden comes at once. Both leave a following view at
    // the bottom, and the output after them stays in sight.
    void theViewFollowsTextWrittenAtOnce()
    {
        ConsoleLog log;
        appendLines(log, u"before"_qs, 60);
        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The properties must be set before setSource(), which creates the root item with them.
        window.setInitialProperties({{u"log"_qs, QVariant::fromValue(&log)}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(480, 240);
        window.setSource(QUrl(u"qrc:/qt/qml/Zorv/Customize/Tools/ConsoleView.qml"_qs));
        QCOMPARE(window.status(), QQuickView::Ready);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *lines = viewdriver::findIn(window.rootObject(), u"consoleLines"_qs);
        auto *display = window.rootObject()->findChild<ConsoleDisplay *>();
        QVERIFY(lines && display);
        // With little content the list would be at its bottom without scrolling, and the distance
        // checks would prove nothing.
        QVERIFY(lines->property("contentHeight").toReal() > 3 * lines->height());
        // Layout and scrolling settle over several turns of the event loop, so the distance is
        // polled.
        QTRY_VERIFY(distanceToBottom(lines) < 1);

        appendLines(log, u"live"_qs, 5);
        QTRY_COMPARE(display->revealed(), log.length());
        QTRY_VERIFY(distanceToBottom(lines) < 1);

        window.hide();
        // The display must know that it is hidden before the next lines come, or it would reveal
        // them at its usual pace.
        QTRY_VERIFY(!display->documentVisible());
        appendLines(log, u"hidden"_qs, 40);
        // Compared without waiting, because hidden output has to be revealed by the time append()
        // returns.
        QCOMPARE(display->revealed(), log.length());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(distanceToBottom(lines) < 1);

        appendLines(log, u"after"_qs, 5);
        QTRY_COMPARE(display->revealed(), log.length());
        QTRY_VERIFY(distanceToBottom(lines) < 1);
    }

    // Widths are in characters without the line feed. Pieces of one line add up, 3 + 4 + 2 = 9,
    // and a line still open counts as well.
    void widestLine_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<int>("widest");
        QTest::newRow("empty") << QStringList{} << 0;
        QTest::newRow("a long first line") << QStringList{"a long first line\nshort\n"} << 17;
        QTest::newRow("a long last line") << QStringList{"ab\n", "the longest one\n"} << 15;
        QTest::newRow("a line written in pieces") << QStringList{"abc", "defg", "hi\nx\n"} << 9;
        QTest::newRow("a line not ended yet") << QStringList{"ab\n", "abcdef"} << 6;
    }

    void widestLine()
    {
        QFETCH(QStringList, pieces);
        ConsoleLog log;
        ConsoleDisplay display;
        display.setLog(&log);
        // Hidden first, so that the pieces are written whole and no frames are needed.
        display.setDocumentVisible(false);
        for (const QString &piece : pieces)
            log.append(piece);
        QTEST(display.widestLine(), "widest");
    }

    void widestLineFollowsTheReveal()
    {
        ConsoleLog log;
        ConsoleDisplay display;
        display.setLog(&log);
        log.append(u"0123456789abcdef\n"_qs);
        display.advance(0);
        const int shown = int(display.revealed());
        // The comparison below means something only while the line is partly shown; a full line
        // would give 16 either way.
        QVERIFY(shown > 0 && shown < 16);
        QCOMPARE(display.widestLine(), shown);
        display.setDocumentVisible(false);
        QCOMPARE(display.widestLine(), 16);
        log.clear();
        QCOMPARE(display.widestLine(), 0);
    }

    void follows_data()
    {
        QTest::addColumn<qreal>("contentY");
        QTest::addColumn<bool>("follows");
        // A view 100 high over 1000 of content: the bottom is at 900.
        QTest::newRow("at the bottom") << 900.0 << true;
        // The limit is inclusive. The distance is 1000 - 100 - contentY, so 872 gives 28 and still
        // follows, while 871 gives 29 and does not.
        QTest::newRow("28 above") << 872.0 << true;
        QTest::newRow("29 above") << 871.0 << false;
        QTest::newRow("at the top") << 0.0 << false;
    }

    void follows()
    {
        QFETCH(qreal, contentY);
        QTEST(ConsoleDisplay::follows(contentY, 100, 1000), "follows");
    }
};

// The font and the window need a GUI application. The moc file comes after the class because
// Q_OBJECT is used in this source file.
QTEST_MAIN(ConsoleTest)
#include "tst_console.moc"
