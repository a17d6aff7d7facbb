#include "pagemodules.h"
#include "streamtextstore.h"
#include "streamtypewriter.h"
#include "viewdriver.h"
#include "welcometypewriter.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace zorv;

namespace {

constexpr int Placeholder = 100; // every character's placeholder time in these tests
constexpr int Frame = 16;

// A stream typewriter on a clock the test moves, every placeholder the same length, and its
// characters watched by the model tester throughout.
struct Driven {
    qint64 now = 1000;
    StreamTypewriter typewriter;
    QAbstractItemModelTester tester{typewriter.characters(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    Driven()
    {
        typewriter.setClock([this] { return now; });
        typewriter.setPlaceholderTime([] { return Placeholder; });
    }
    void frame(qint64 step = Frame)
    {
        now += step;
        typewriter.advance(now);
    }
    // Frames until nothing is left to animate (bounded, so a typewriter that never stops fails).
    void runOut()
    {
        for (int frames = 0; frames < 10000 && typewriter.frameRequested(); ++frames)
            frame();
    }
    int queued() const { return typewriter.characters()->rowCount(); }
    QVariant role(int row, StreamCharacters::Role role) const
    {
        return typewriter.characters()->data(typewriter.characters()->index(row), role);
    }
};

QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

} // namespace

class TypewriterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerPageModules(); }

    // --- The closed prefix ---

    void closedPrefixEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("closed");

        QTest::newRow("no complete line") << "Hello" << "";
        QTest::newRow("paragraph line without a blank line after it") << "Hello\nworld" << "";
        QTest::newRow("paragraph closed by a blank line") << "Hello\n\nWor" << "Hello\n\n";
        QTest::newRow("blank line of spaces") << "Hello\n   \nx" << "Hello\n   \n";
        QTest::newRow("carriage returns") << "Hello\r\n\r\nx" << "Hello\r\n\r\n";
        QTest::newRow("heading") << "# Title\nBody" << "# Title\n";
        QTest::newRow("heading of six") << "###### Small\n" << "###### Small\n";
        QTest::newRow("seven # are no heading") << "####### Seven\n" << "";
        QTest::newRow("# without a blank") << "#hashtag\n" << "";
        QTest::newRow("indented three") << "   ## Title\n" << "   ## Title\n";
        QTest::newRow("indented four is code") << "    # Title\n" << "";
        QTest::newRow("paragraph then heading") << "Intro\n## Next\nmore" << "Intro\n## Next\n";
        QTest::newRow("dash list") << "- one\n- two\ntail" << "- one\n- two\n";
        QTest::newRow("star and plus lists") << "* one\n+ two\n" << "* one\n+ two\n";
        QTest::newRow("dash without a blank") << "-one\n" << "";
        QTest::newRow("lazy line after a list item") << "- one\ncontinued\n" << "- one\n";
        QTest::newRow("ordered with a dot") << "1. one\n" << "1. one\n";
        QTest::newRow("ordered with a parenthesis") << "12) twelve\n" << "12) twelve\n";
        QTest::newRow("nine digits") << "123456789. n\n" << "123456789. n\n";
        QTest::newRow("ten digits are no list") << "1234567890. n\n" << "";
        QTest::newRow("ordered without a blank") << "1.one\n" << "";
        QTest::newRow("block quote") << "> quoted\n" << "> quoted\n";
        QTest::newRow("block quote without a blank") << ">quoted\n" << ">quoted\n";
        QTest::newRow("unclosed fence up to its last complete line") << "```js\nlet a;\nlet b" << "```js\nlet a;\n";
        QTest::newRow("unclosed fence of paragraph-like lines") << "Text\n\n```\nplain words\nmore words\n"
                                                                << "Text\n\n```\nplain words\nmore words\n";
        QTest::newRow("closed fence, then an open paragraph") << "```\ncode\n```\nafter\n" << "```\ncode\n```\n";
        QTest::newRow("tildes do not close backticks") << "```\ncode\n~~~\nafter\n" << "```\ncode\n~~~\nafter\n";
        QTest::newRow("backticks do not close tildes") << "~~~\ncode\n```\nafter\n" << "~~~\ncode\n```\nafter\n";
        QTest::newRow("tilde fence closes") << "~~~\ncode\n~~~\nafter\n" << "~~~\ncode\n~~~\n";
        QTest::newRow("shorter closing fence does not close") << "````\ncode\n```\nafter\n"
                                                              << "````\ncode\n```\nafter\n";
        QTest::newRow("longer closing fence closes") << "```\ncode\n`````\nafter\n" << "```\ncode\n`````\n";
        QTest::newRow("two backticks are no fence") << "``\nafter\n" << "";
        QTest::newRow("indented fence") << "   ```\ncode\n" << "   ```\ncode\n";
        QTest::newRow("open paragraph after closed blocks") << "# T\n\npara one\npara two\n" << "# T\n\n";
    }

    void closedPrefixEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, closed);
        QCOMPARE(text.left(zorv::closedPrefixEnd(text)), closed);
    }

    // Only what has settled counts: text still animating is not handed over.
    void closedPrefixComesFromSettledText()
    {
        Driven driven;
        QSignalSpy reported(&driven.typewriter, &StreamTypewriter::closedPrefixReported);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(QStringLiteral("# Hi\nBody"));
        driven.frame(); // 2 of 9
        driven.frame(); // 4
        driven.frame(); // 6: "# Hi\n" is shown but still setting
        QCOMPARE(driven.typewriter.shownText(), QStringLiteral("# Hi\nB"));
        QCOMPARE(reported.count(), 0);
        driven.frame(Placeholder + StreamTypewriter::SettingTime);
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("# Hi\nB"));
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.at(0).at(0).toString(), QStringLiteral("# Hi\n"));
        QCOMPARE(driven.typewriter.closedPrefix(), QStringLiteral("# Hi\n"));

        // It grows, and is not reported again while it does not.
        driven.typewriter.setText(QStringLiteral("# Hi\nBody\nmore"));
        driven.runOut();
        QCOMPARE(reported.count(), 1);
        driven.typewriter.setText(QStringLiteral("# Hi\nBody\nmore\n\nNext"));
        driven.runOut();
        QCOMPARE(reported.count(), 2);
        QCOMPARE(reported.at(1).at(0).toString(), QStringLiteral("# Hi\nBody\nmore\n\n"));
    }

    // --- Pacing ---

    void pacing_data()
    {
        QTest::addColumn<int>("backlog");
        QTest::addColumn<QList<int>>("perFrame");
        QTest::addColumn<int>("plainInFirst");

        QTest::newRow("400: a fifth, the surplus over 32 plain") << 400 << QList<int>{80, 64, 52, 41, 33, 26} << 48;
        QTest::newRow("3: two, then one") << 3 << QList<int>{2, 1} << 0;
        QTest::newRow("1: what there is") << 1 << QList<int>{1} << 0;
        QTest::newRow("160: exactly 32, all animated") << 160 << QList<int>{32, 26, 21} << 0;
        QTest::newRow("165: one over") << 165 << QList<int>{33, 27} << 1;
    }

    void pacing()
    {
        QFETCH(int, backlog);
        QFETCH(QList<int>, perFrame);
        QFETCH(int, plainInFirst);

        Driven driven;
        driven.typewriter.setLive(true);
        const QString text = letters(backlog);
        driven.typewriter.setText(text);
        QVERIFY(driven.typewriter.frameRequested());
        QCOMPARE(driven.typewriter.shownText(), QString()); // nothing before the first frame

        qsizetype emitted = 0;
        for (int frame = 0; frame < perFrame.size(); ++frame) {
            driven.frame();
            QCOMPARE(driven.typewriter.emittedLength() - emitted, perFrame.at(frame));
            emitted = driven.typewriter.emittedLength();
            if (frame == 0) {
                QCOMPARE(driven.typewriter.leadingText(), text.left(plainInFirst));
                QCOMPARE(driven.queued(), perFrame.at(0) - plainInFirst);
            }
            // Frames that go over 32 settle the queue first: the queue is never more than 32 behind.
            if (perFrame.at(frame) > StreamTypewriter::AnimatedPerFrame)
                QCOMPARE(driven.queued(), StreamTypewriter::AnimatedPerFrame);
            QCOMPARE(driven.typewriter.shownText(), text.left(emitted));
        }
    }

    // A stream that keeps the backlog just under 160 emits 32 animated characters per frame: the
    // queue stops at 240, the oldest leaving first.
    void animatingCap()
    {
        Driven driven;
        driven.typewriter.setPlaceholderTime([] { return StreamTypewriter::PlaceholderLongest; });
        driven.typewriter.setLive(true);
        QString text = letters(160);
        driven.typewriter.setText(text);
        for (int frame = 0; frame < 9; ++frame) {
            driven.frame();
            QVERIFY(driven.queued() <= StreamTypewriter::AnimatingAtMost);
            text += letters(32);
            driven.typewriter.setText(text);
        }
        QCOMPARE(driven.typewriter.emittedLength(), 9 * 32);
        QCOMPARE(driven.queued(), StreamTypewriter::AnimatingAtMost);
        QCOMPARE(driven.typewriter.leadingText(), text.left(9 * 32 - StreamTypewriter::AnimatingAtMost));
        QCOMPARE(driven.role(0, StreamCharacters::OffsetRole).toInt(), 9 * 32 - StreamTypewriter::AnimatingAtMost);
    }

    // Frames that come late let fewer characters animate at once, down to a floor; frames on time
    // again let the number grow back to its most.
    void animatingCapFollowsTheFrames_data()
    {
        QTest::addColumn<int>("slowFrames");
        QTest::addColumn<int>("capAfter");
        // 240 · 3/4 per late frame: 180, 135, 101, 75, then the floor.
        QTest::newRow("one late frame") << 1 << 180;
        QTest::newRow("three") << 3 << 101;
        QTest::newRow("many") << 12 << StreamTypewriter::AnimatingAtLeast;
    }
    void animatingCapFollowsTheFrames()
    {
        QFETCH(int, slowFrames);
        QFETCH(int, capAfter);
        Driven driven;
        driven.typewriter.setPlaceholderTime([] { return StreamTypewriter::PlaceholderLongest; });
        driven.typewriter.setLive(true);
        QString text = letters(160);
        driven.typewriter.setText(text);
        driven.frame();
        for (int frame = 0; frame < slowFrames; ++frame) {
            text += letters(32);
            driven.typewriter.setText(text);
            driven.frame(StreamTypewriter::SlowFrame + 15);
            QVERIFY(driven.queued() <= std::max(driven.typewriter.animatingCap(), 32));
        }
        QCOMPARE(driven.typewriter.animatingCap(), capAfter);
        // Back on time: eight more a frame, up to the most.
        for (int frame = 0; frame < 40; ++frame) {
            text += letters(32);
            driven.typewriter.setText(text);
            driven.frame();
        }
        QCOMPARE(driven.typewriter.animatingCap(), StreamTypewriter::AnimatingAtMost);
        QCOMPARE(driven.queued(), StreamTypewriter::AnimatingAtMost);
        // A pause in the typing is no late frame: the next frame after it keeps the number.
        driven.runOut();
        text += letters(32);
        driven.typewriter.setText(text);
        driven.frame(5000);
        QCOMPARE(driven.typewriter.animatingCap(), StreamTypewriter::AnimatingAtMost);
    }

    void placeholderTimesAreDrawnPerCharacter()
    {
        StreamTypewriter typewriter;
        typewriter.setText(letters(160));
        typewriter.advance(0);
        QCOMPARE(typewriter.characters()->size(), 32);
        QSet<qint64> seen;
        for (qsizetype row = 0; row < typewriter.characters()->size(); ++row) {
            const auto &character = typewriter.characters()->at(row);
            QVERIFY(character.resolveAt >= StreamTypewriter::PlaceholderShortest);
            QVERIFY(character.resolveAt <= StreamTypewriter::PlaceholderLongest);
            QCOMPARE(character.foldAt, character.resolveAt + StreamTypewriter::SettingTime);
            seen.insert(character.resolveAt);
        }
        QVERIFY(seen.size() > 1);
    }

    // Blanks have no placeholder; a character sets after its placeholder time and joins the
    // leading run a setting time later, never before an older one.
    void charactersSetThenFold()
    {
        Driven driven;
        driven.typewriter.setText(QStringLiteral("a b"));
        driven.typewriter.advance(driven.now); // "a", " "
        const qint64 emittedAt = driven.now;
        QCOMPARE(driven.queued(), 2);
        QCOMPARE(driven.role(0, StreamCharacters::CharacterRole).toString(), QStringLiteral("a"));
        QCOMPARE(driven.role(0, StreamCharacters::BlankRole).toBool(), false);
        QCOMPARE(driven.role(0, StreamCharacters::ResolvedRole).toBool(), false);
        QCOMPARE(driven.role(1, StreamCharacters::BlankRole).toBool(), true);
        QCOMPARE(driven.role(1, StreamCharacters::ResolvedRole).toBool(), true);

        driven.typewriter.advance(emittedAt + Placeholder - 1);
        QCOMPARE(driven.role(0, StreamCharacters::ResolvedRole).toBool(), false);
        driven.typewriter.advance(emittedAt + Placeholder);
        QCOMPARE(driven.role(0, StreamCharacters::ResolvedRole).toBool(), true);
        // The blank's own fold time has passed, but "a" before it still sets.
        QCOMPARE(driven.typewriter.leadingText(), QString());
        driven.typewriter.advance(emittedAt + Placeholder + StreamTypewriter::SettingTime - 1);
        QCOMPARE(driven.typewriter.leadingText(), QString());
        driven.typewriter.advance(emittedAt + Placeholder + StreamTypewriter::SettingTime);
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("a "));
        QCOMPARE(driven.queued(), 1); // "b", emitted in the frame before
    }

    void charactersStayWhole()
    {
        Driven driven;
        const QString text = QStringLiteral("\U0001F600e\u0301x");
        driven.typewriter.setText(text);
        driven.frame();
        QCOMPARE(driven.queued(), 2);
        QCOMPARE(driven.role(0, StreamCharacters::CharacterRole).toString(), QStringLiteral("\U0001F600"));
        QCOMPARE(driven.role(1, StreamCharacters::CharacterRole).toString(), QStringLiteral("e\u0301"));
        QCOMPARE(driven.role(1, StreamCharacters::OffsetRole).toInt(), 2);
        driven.runOut();
        QCOMPARE(driven.typewriter.leadingText(), text);
    }

    // --- New texts ---

    void rewrittenTextStartsOver()
    {
        Driven driven;
        QSignalSpy reported(&driven.typewriter, &StreamTypewriter::closedPrefixReported);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(QStringLiteral("First\n\nSecond"));
        driven.runOut();
        QCOMPARE(reported.count(), 1);
        driven.typewriter.setBase(QStringLiteral("First\n\n"));
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("Second"));
        driven.typewriter.setText(QStringLiteral("Other text"));

        QCOMPARE(reported.count(), 2);
        QCOMPARE(reported.at(1).at(0).toString(), QString());
        QCOMPARE(driven.typewriter.closedPrefix(), QString());
        QCOMPARE(driven.typewriter.shownText(), QString());
        QCOMPARE(driven.queued(), 0);
        QCOMPARE(driven.typewriter.target(), QStringLiteral("Other text"));
        driven.frame();
        QCOMPARE(driven.typewriter.shownText(), QStringLiteral("Ot"));
        driven.runOut();
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("Other text"));
    }

    void newTexts_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("target");

        // "Hello world": the first frame shows "Hel".
        QTest::newRow("shorter, beginning with what is shown: ignored") << "Hello" << "Hello world";
        QTest::newRow("changed only after what is shown: taken") << "Help me, please" << "Help me, please";
        QTest::newRow("grown") << "Hello world!" << "Hello world!";
    }

    void newTexts()
    {
        QFETCH(QString, next);
        QFETCH(QString, target);
        Driven driven;
        QSignalSpy reported(&driven.typewriter, &StreamTypewriter::closedPrefixReported);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(QStringLiteral("Hello world"));
        driven.frame();
        QCOMPARE(driven.typewriter.shownText(), QStringLiteral("Hel"));
        driven.typewriter.setText(next);
        QCOMPARE(driven.typewriter.target(), target);
        QCOMPARE(reported.count(), 0);
        QCOMPARE(driven.typewriter.shownText(), QStringLiteral("Hel"));
        driven.runOut();
        QCOMPARE(driven.typewriter.leadingText(), target);
    }

    void storeDrivesTheTarget()
    {
        StreamTextStore store;
        store.put(QStringLiteral("m1"), QStringLiteral("From the store"));
        {
            Driven driven;
            driven.typewriter.setText(QStringLiteral("Given text"));
            QCOMPARE(driven.typewriter.target(), QStringLiteral("Given text"));
            driven.typewriter.setStore(&store);
            driven.typewriter.setMessageId(QStringLiteral("m1"));
            QCOMPARE(driven.typewriter.target(), QStringLiteral("From the store"));
            QCOMPARE(store.subscriberCount(QStringLiteral("m1")), 1);

            driven.runOut();
            store.put(QStringLiteral("m1"), QStringLiteral("From the store, grown"));
            QCOMPARE(driven.typewriter.target(), QStringLiteral("From the store, grown"));
            QVERIFY(driven.typewriter.frameRequested());
            driven.runOut();
            QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("From the store, grown"));

            // An id the store never holds: the given text.
            driven.typewriter.setMessageId(QStringLiteral("notice"));
            QCOMPARE(store.subscriberCount(QStringLiteral("m1")), 0);
            QCOMPARE(driven.typewriter.target(), QStringLiteral("Given text"));
            store.put(QStringLiteral("m1"), QStringLiteral("Not for this one"));
            QCOMPARE(driven.typewriter.target(), QStringLiteral("Given text"));
            driven.typewriter.setMessageId(QStringLiteral("m1"));
        }
        QCOMPARE(store.subscriberCount(QStringLiteral("m1")), 0); // gone with the typewriter

        // The store may go first.
        auto early = std::make_unique<StreamTextStore>();
        StreamTypewriter typewriter;
        typewriter.setStore(early.get());
        typewriter.setMessageId(QStringLiteral("m1"));
        early.reset();
        QVERIFY(!typewriter.store());
    }

    // --- Handing text back ---

    void baseHandBack()
    {
        Driven driven;
        QSignalSpy grew(&driven.typewriter, &StreamTypewriter::grew);
        driven.typewriter.setLive(true);
        const QString text = QStringLiteral("One\n\nTwo and more");
        driven.typewriter.setText(text);
        for (int frame = 0; frame < 6; ++frame)
            driven.frame();
        driven.frame(Placeholder + StreamTypewriter::SettingTime); // settles what was shown
        driven.frame();                                             // and shows more
        QCOMPARE(driven.typewriter.closedPrefix(), QStringLiteral("One\n\n"));
        QVERIFY(driven.queued() > 0);
        const QString leading = driven.typewriter.leadingText();
        QVERIFY(leading.startsWith(QStringLiteral("One\n\n")));

        // A base that is not how the text begins changes nothing.
        const int grewBefore = int(grew.count());
        driven.typewriter.setBase(QStringLiteral("Two\n\n"));
        QCOMPARE(driven.typewriter.leadingText(), leading);
        QCOMPARE(grew.count(), grewBefore);

        driven.typewriter.setBase(QStringLiteral("One\n\n"));
        QCOMPARE(grew.count(), grewBefore + 1);
        QCOMPARE(driven.typewriter.leadingText(), leading.mid(5));
        QCOMPARE(QStringLiteral("One\n\n") + driven.typewriter.shownText(), text.left(driven.typewriter.emittedLength()));
        // The animating characters keep their places in what is shown.
        QCOMPARE(driven.role(0, StreamCharacters::OffsetRole).toInt(), driven.typewriter.leadingText().size());

        driven.runOut();
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("Two and more"));

        // A base longer than what has settled cannot be handed over.
        driven.typewriter.setText(text + QStringLiteral("\n\nThree"));
        driven.frame();
        driven.typewriter.setBase(text + QStringLiteral("\n\n"));
        QCOMPARE(driven.typewriter.leadingText(), QStringLiteral("Two and more"));
    }

    // --- Hidden, settled, grown ---

    void flushWhileHidden()
    {
        Driven driven;
        QSignalSpy settled(&driven.typewriter, &StreamTypewriter::settledReported);
        QSignalSpy grew(&driven.typewriter, &StreamTypewriter::grew);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(letters(100));
        driven.frame();
        QCOMPARE(driven.queued(), 20);

        driven.typewriter.setHidden(true);
        QCOMPARE(driven.typewriter.leadingText(), letters(100));
        QCOMPARE(driven.queued(), 0);
        QVERIFY(!driven.typewriter.frameRequested());
        QCOMPARE(grew.count(), 2);
        QCOMPARE(settled.count(), 0); // more may come

        driven.typewriter.setText(letters(150));
        QCOMPARE(driven.typewriter.leadingText(), letters(150));
        QCOMPARE(grew.count(), 3);
        driven.typewriter.setLive(false);
        QCOMPARE(settled.count(), 1);
        QVERIFY(driven.typewriter.settled());

        // Shown again: a frame looks for what has closed meanwhile.
        driven.typewriter.setHidden(false);
        QVERIFY(driven.typewriter.frameRequested());
    }

    void settlesOnce_data()
    {
        QTest::addColumn<bool>("liveAtFirst");
        QTest::newRow("live turns false with everything shown") << true;
        QTest::newRow("never live: when the last character has folded") << false;
    }

    void settlesOnce()
    {
        QFETCH(bool, liveAtFirst);
        Driven driven;
        QSignalSpy settled(&driven.typewriter, &StreamTypewriter::settledReported);
        driven.typewriter.setLive(liveAtFirst);
        driven.typewriter.setText(QStringLiteral("Hi"));
        driven.frame();
        QCOMPARE(driven.queued(), 2);
        driven.frame(Placeholder + StreamTypewriter::SettingTime - 1);
        QCOMPARE(settled.count(), 0);
        driven.frame(1);
        QCOMPARE(driven.queued(), 0);
        QCOMPARE(settled.count(), liveAtFirst ? 0 : 1);
        QVERIFY(!driven.typewriter.frameRequested()); // idle

        if (liveAtFirst) {
            driven.typewriter.setLive(false);
            QVERIFY(driven.typewriter.frameRequested());
            driven.frame();
            QCOMPARE(settled.count(), 1);
        }
        driven.typewriter.setLive(true);
        driven.typewriter.setLive(false);
        driven.runOut();
        driven.typewriter.setHidden(true);
        QCOMPARE(settled.count(), 1);
    }

    void notLiveWithCharactersAnimatingSettlesAtTheLastFold()
    {
        Driven driven;
        QSignalSpy settled(&driven.typewriter, &StreamTypewriter::settledReported);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(QStringLiteral("abcd"));
        driven.frame();
        driven.frame();
        const qint64 lastEmitted = driven.now;
        driven.typewriter.setLive(false);
        driven.typewriter.advance(lastEmitted);
        QCOMPARE(settled.count(), 0);
        driven.typewriter.advance(lastEmitted + Placeholder + StreamTypewriter::SettingTime - 1);
        QCOMPARE(settled.count(), 0);
        QCOMPARE(driven.queued(), 2);
        driven.typewriter.advance(lastEmitted + Placeholder + StreamTypewriter::SettingTime);
        QCOMPARE(settled.count(), 1);
    }

    void grewOnEveryFrameThatShowsMore()
    {
        Driven driven;
        QSignalSpy grew(&driven.typewriter, &StreamTypewriter::grew);
        driven.typewriter.setText(QStringLiteral("abcde"));
        driven.frame();
        driven.frame();
        QCOMPARE(grew.count(), 2);
        driven.frame(); // the last one
        QCOMPARE(grew.count(), 3);
        driven.frame(Placeholder); // only sets
        driven.frame(StreamTypewriter::SettingTime); // only folds
        QCOMPARE(grew.count(), 3);
    }

    // --- What the view shows ---

    void documentHoldsTheShownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs") << QStringLiteral("First\n\nSecond line that goes on");
        QTest::newRow("carriage returns keep positions") << QStringLiteral("First\r\n\r\nSecond line that goes on");
    }

    void documentHoldsTheShownText()
    {
        QFETCH(QString, text);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextEdit { textFormat: TextEdit.PlainText }", QUrl());
        std::unique_ptr<QObject> edit(component.create());
        QVERIFY2(edit, qPrintable(component.errorString()));
        auto *quickDocument = edit->property("textDocument").value<QQuickTextDocument *>();
        QVERIFY(quickDocument);
        QTextDocument *document = quickDocument->textDocument();

        Driven driven;
        driven.typewriter.setDocument(quickDocument);
        driven.typewriter.setLive(true);
        driven.typewriter.setText(text);

        const auto check = [&] {
            const QString shown = driven.typewriter.shownText();
            QCOMPARE(document->characterCount() - 1, shown.size());
            const qsizetype settled = driven.typewriter.leadingText().size();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    const bool transparent = fragment.charFormat().foreground().color().alpha() == 0
                                             && fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush);
                    // Formats differ at the boundary, so no fragment straddles it.
                    QCOMPARE(transparent, fragment.position() >= settled);
                }
            }
        };
        driven.frame();
        check();
        driven.frame();
        driven.frame(Placeholder + StreamTypewriter::SettingTime);
        check();
        driven.runOut();
        check();
        QCOMPARE(document->toPlainText().size(), text.size());
        driven.typewriter.setBase(driven.typewriter.closedPrefix());
        check();
        QCOMPARE(document->toPlainText(), QStringLiteral("Second line that goes on"));
        driven.typewriter.setText(QStringLiteral("Rewritten"));
        check();
        QVERIFY(document->isEmpty());
        driven.runOut();
        QCOMPARE(document->toPlainText(), QStringLiteral("Rewritten"));
    }

    void viewTypesAndReports()
    {
        StreamTextStore store;
        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"store", QVariant::fromValue(&store)},
                                     {"messageId", QStringLiteral("m1")},
                                     {"live", true},
                                     {"width", 400}});
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/StreamTypewriterView.qml")));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.resize(400, 300);
        window.setColor(QColor(QStringLiteral("#050505")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject *root = window.rootObject();
        QSignalSpy closed(root, SIGNAL(closedPrefix(QString)));
        QSignalSpy settled(root, SIGNAL(settled()));
        auto *typewriter = root->property("typewriter").value<StreamTypewriter *>();
        QVERIFY(typewriter);
        QVERIFY(!typewriter->frameRequested()); // nothing to type: no frames

        const QString second = QStringLiteral("A second paragraph that runs on long enough to wrap onto another line.");
        store.put(QStringLiteral("m1"), QStringLiteral("Hello there\n\n") + second);
        QTRY_VERIFY(typewriter->characters()->rowCount() > 0);
        if (const QByteArray folder = qgetenv("ZORV_SCREENSHOT_DIR"); !folder.isEmpty()) {
            QTest::qWait(160); // some set, some still placeholders
            window.grabWindow().save(QString::fromLocal8Bit(folder) + "/typewriter.png");
        }
        auto *edit = root->findChild<QQuickItem *>(QStringLiteral("typedText"));
        QVERIFY(edit);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("Hello there\n\n"));
        root->setProperty("base", QStringLiteral("Hello there\n\n"));
        root->setProperty("live", false);
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 5000);
        QCOMPARE(edit->property("text").toString(), second);
        QVERIFY(!typewriter->frameRequested());
    }

    // --- The welcome typewriter ---

    void welcomeTypesOnePerInterval_data()
    {
        QTest::addColumn<int>("interval");
        QTest::newRow("default speed") << 0;
        QTest::newRow("start-up notice") << 38;
    }

    void welcomeTypesOnePerInterval()
    {
        QFETCH(int, interval);
        qint64 now = 5000;
        WelcomeTypewriter typewriter;
        QAbstractItemModelTester tester(&typewriter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        typewriter.setClock([&now] { return now; });
        typewriter.setPlaceholderTime([] { return Placeholder; });
        if (interval)
            typewriter.setInterval(interval);
        else
            interval = WelcomeTypewriter::DefaultInterval;
        QCOMPARE(typewriter.interval(), interval);
        QSignalSpy done(&typewriter, &WelcomeTypewriter::doneReported);

        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("Hi "), QStringLiteral("lead")},
                                                                 {QStringLiteral("Zo"), QStringLiteral("mark")}});
        QCOMPARE(typewriter.rowCount(), 2);
        QCOMPARE(typewriter.data(typewriter.index(1), WelcomeTypewriter::StyleRole).toString(), QStringLiteral("mark"));
        QAbstractItemModelTester leadTester(typewriter.characters(0), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester markTester(typewriter.characters(1), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString text = QStringLiteral("Hi Zo");
        const qint64 start = now;
        QCOMPARE(typewriter.shown(), QStringLiteral("H")); // the first at once
        for (int typed = 2; typed <= text.size(); ++typed) {
            typewriter.advance(start + (typed - 1) * interval - 1);
            QCOMPARE(typewriter.shown(), text.left(typed - 1));
            QVERIFY(!typewriter.done());
            typewriter.advance(start + (typed - 1) * interval);
            QCOMPARE(typewriter.shown(), text.left(typed));
        }
        QVERIFY(typewriter.done());
        QCOMPARE(done.count(), 1);
        QCOMPARE(typewriter.characters(1)->rowCount(), 2);

        // "H" sets after its placeholder time and joins the plain text a setting time later.
        const auto settledText = [&](int segment) {
            return typewriter.data(typewriter.index(segment), WelcomeTypewriter::TextRole).toString();
        };
        QCOMPARE(settledText(0), QString());
        typewriter.advance(start + Placeholder + WelcomeTypewriter::SettingTime);
        QCOMPARE(settledText(0), QStringLiteral("H"));
        typewriter.advance(start + 10000);
        QCOMPARE(settledText(0), QStringLiteral("Hi "));
        QCOMPARE(settledText(1), QStringLiteral("Zo"));
        QCOMPARE(typewriter.characters(0)->rowCount(), 0);
        QCOMPARE(typewriter.characters(1)->rowCount(), 0);
        QCOMPARE(done.count(), 1);
    }

    void welcomeCharactersSet()
    {
        constexpr int placeholder = 200;
        WelcomeTypewriter typewriter;
        typewriter.setClock([] { return 0; });
        typewriter.setPlaceholderTime([] { return placeholder; });
        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("a b"), QString()}});
        typewriter.advance(2 * WelcomeTypewriter::DefaultInterval);
        WelcomeCharacters *characters = typewriter.characters(0);
        QCOMPARE(characters->rowCount(), 3);
        const auto value = [&](int row, WelcomeCharacters::Role role) {
            return characters->data(characters->index(row), role).toBool();
        };
        QVERIFY(!value(0, WelcomeCharacters::ResolvedRole));
        QVERIFY(value(1, WelcomeCharacters::BlankRole));
        QVERIFY(value(1, WelcomeCharacters::ResolvedRole));
        typewriter.advance(placeholder);
        QVERIFY(value(0, WelcomeCharacters::ResolvedRole));
        QVERIFY(!value(2, WelcomeCharacters::ResolvedRole));
        // The blank joins as soon as the letter before it has.
        typewriter.advance(placeholder + WelcomeTypewriter::SettingTime - 1);
        QCOMPARE(characters->rowCount(), 3);
        typewriter.advance(placeholder + WelcomeTypewriter::SettingTime);
        QCOMPARE(typewriter.data(typewriter.index(0), WelcomeTypewriter::TextRole).toString(), QStringLiteral("a "));
        QCOMPARE(characters->rowCount(), 1);
    }

    void welcomeAllAtOnce_data()
    {
        QTest::addColumn<bool>("instant");
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("instant") << true << false;
        QTest::newRow("reduced motion") << false << true;
    }

    void welcomeAllAtOnce()
    {
        QFETCH(bool, instant);
        QFETCH(bool, reducedMotion);
        WelcomeTypewriter typewriter;
        QSignalSpy done(&typewriter, &WelcomeTypewriter::doneReported);
        typewriter.setInstant(instant);
        typewriter.setReducedMotion(reducedMotion);
        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("Welcome to"), QStringLiteral("lead")},
                                                                 {QStringLiteral("Zorv"), QStringLiteral("mark")}});
        QCOMPARE(typewriter.shown(), QStringLiteral("Welcome toZorv"));
        QCOMPARE(typewriter.data(typewriter.index(0), WelcomeTypewriter::TextRole).toString(), QStringLiteral("Welcome to"));
        QCOMPARE(typewriter.data(typewriter.index(1), WelcomeTypewriter::TextRole).toString(), QStringLiteral("Zorv"));
        QCOMPARE(typewriter.characters(1)->rowCount(), 0);
        QVERIFY(typewriter.done());
        QCOMPARE(done.count(), 1);
    }

    // Turned on while typing: the rest appears at once, and done comes once.
    void welcomeInstantMidway()
    {
        qint64 now = 0;
        WelcomeTypewriter typewriter;
        typewriter.setClock([&now] { return now; });
        QSignalSpy done(&typewriter, &WelcomeTypewriter::doneReported);
        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("Welcome"), QString()}});
        typewriter.advance(WelcomeTypewriter::DefaultInterval);
        QCOMPARE(typewriter.shown(), QStringLiteral("We"));
        typewriter.setInstant(true);
        QCOMPARE(typewriter.shown(), QStringLiteral("Welcome"));
        QCOMPARE(typewriter.characters(0)->rowCount(), 0);
        QCOMPARE(done.count(), 1);
        typewriter.advance(10000);
        typewriter.setInstant(false);
        typewriter.setInstant(true);
        QCOMPARE(done.count(), 1);
    }

    void welcomeReducedMotionFromEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
    }

    void welcomeReducedMotionFromEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, reduced);
        if (value.isNull())
            qunsetenv("ZORV_REDUCED_MOTION");
        else
            qputenv("ZORV_REDUCED_MOTION", value);
        WelcomeTypewriter typewriter;
        qunsetenv("ZORV_REDUCED_MOTION");
        QCOMPARE(typewriter.reducedMotion(), reduced);
    }

    void welcomeStartsOverOnNewSegments()
    {
        qint64 now = 0;
        WelcomeTypewriter typewriter;
        QAbstractItemModelTester tester(&typewriter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        typewriter.setClock([&now] { return now; });
        QSignalSpy done(&typewriter, &WelcomeTypewriter::doneReported);
        const QList<WelcomeTypewriter::Segment> english{{QStringLiteral("Welcome to"), QStringLiteral("lead")}};
        typewriter.setSegments(english);
        now = 10000;
        typewriter.advance(now);
        QVERIFY(typewriter.done());
        QCOMPARE(done.count(), 1);

        // The same segments again: nothing happens.
        typewriter.setSegments(QVariantList{QVariantMap{{"text", "Welcome to"}, {"style", "lead"}}});
        QCOMPARE(typewriter.shown(), QStringLiteral("Welcome to"));

        typewriter.setSegments(QVariantList{QVariantMap{{"text", "Bienvenido a"}, {"style", "lead"}}});
        QVERIFY(!typewriter.done());
        QCOMPARE(typewriter.shown(), QStringLiteral("B"));
        QCOMPARE(typewriter.data(typewriter.index(0), WelcomeTypewriter::TextRole).toString(), QString());
        QCOMPARE(typewriter.segments().at(0).toMap().value("text").toString(), QStringLiteral("Bienvenido a"));
        now += 20000;
        typewriter.advance(now);
        QCOMPARE(typewriter.shown(), QStringLiteral("Bienvenido a"));
        QCOMPARE(done.count(), 2);
    }

    // The views that type with it: the start-up notice and the welcome heading.
    void welcomeViews_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("textName");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("typed");

        const QVariantMap heading{{"lead", "Welcome to"}, {"brand", "Zorv"}, {"version", "v1"}};
        const auto with = [&](QVariantMap map, bool typed, bool instant) {
            map.insert("typed", typed);
            map.insert("instant", instant);
            return map;
        };
        QTest::newRow("start-up notice") << "StartupNotice.qml" << QVariantMap{{"text", "Inicializando aplicación…"}}
                                         << "startupText" << "Inicializando aplicación…" << true;
        QTest::newRow("welcome heading, typed") << "WelcomeScreen.qml" << with(heading, true, false) << "welcomeBrand"
                                                << "Zorv" << true;
        QTest::newRow("welcome heading, instant") << "WelcomeScreen.qml" << with(heading, true, true) << "welcomeBrand"
                                                  << "Zorv" << false;
        QTest::newRow("welcome heading, static") << "WelcomeScreen.qml" << with(heading, false, false)
                                                 << "welcomeBrand" << "Zorv" << false;
    }

    void welcomeViews()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, textName);
        QFETCH(QString, expected);
        QFETCH(bool, typed);

        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties(properties);
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(600, 400);
        window.setColor(QColor(QStringLiteral("#050505")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Shell/") + file));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        const bool heading = window.rootObject()->metaObject()->indexOfSignal("headingTyped()") >= 0;
        std::unique_ptr<QSignalSpy> headingTyped;
        if (heading)
            headingTyped = std::make_unique<QSignalSpy>(window.rootObject(), SIGNAL(headingTyped()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QQuickItem *text = viewdriver::find(window, textName);
        QVERIFY(text);
        QCOMPARE(text->property("text").toString() == expected, !typed);
        if (typed && qEnvironmentVariableIsSet("ZORV_SCREENSHOT_DIR")) {
            QTest::qWait(typed ? 250 : 0);
            window.grabWindow().save(qEnvironmentVariable("ZORV_SCREENSHOT_DIR") + "/" + QFileInfo(file).baseName() + ".png");
        }
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), expected, 5000);
        if (heading) {
            QVERIFY(window.rootObject()->property("headingShown").toBool());
            if (typed) // shown at once, it is told while the screen is made, before anyone listens here
                QTRY_COMPARE(headingTyped->count(), 1);
        }
    }

    // Typed on the real clock, as the app runs it.
    void welcomeRunsOnItsOwn()
    {
        WelcomeTypewriter typewriter;
        typewriter.setInterval(5);
        QSignalSpy done(&typewriter, &WelcomeTypewriter::doneReported);
        typewriter.setSegments(QList<WelcomeTypewriter::Segment>{{QStringLiteral("abc"), QString()}});
        QVERIFY(done.wait(2000));
        QTRY_COMPARE_WITH_TIMEOUT(typewriter.data(typewriter.index(0), WelcomeTypewriter::TextRole).toString(),
                                  QStringLiteral("abc"), 2000);
    }
};

QTEST_MAIN(TypewriterTest)
#include "tst_typewriter.moc"
