// The thread's rows apart from a running page: what a row keeps by message id when it is built
// again, a picture that could not be fetched, the failed-run mark, and how the small controls read
// on the dark thread (tooltips, the version arrows, the tool card's values).
#include "chatstate.h"
#include "englishtexts.h"
#include "fakeserver.h"
#include "pagemodules.h"
#include "rowmemory.h"
#include "streamtextstore.h"
#include "streamtypewriter.h"
#include "threaditems.h"
#include "translator.h"
#include "viewdriver.h"

#include <QBuffer>
#include <QFontInfo>
#include <QHttpServerResponse>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cmath>
#include <memory>

using namespace zorv;
using namespace viewdriver;

namespace {

// Exercises what lies behind the thread's rows without a page, in three ways. RowMemory and
// StreamTypewriter are driven as plain objects, with Typing moving a clock by hand in steps of
// Frame. ChatState messages are built as JSON and passed through buildThreadItems. Snippets of QML
// are shown in a window by Scene, whose items the tests find by name, hover and measure. The
// colour helpers turn what is found into luminance and contrast figures, so "dark" and "readable"
// become numeric limits.
constexpr int Frame = 16;

// A typewriter for `messageId` remembering into `memory`, on a clock the test moves.
struct Typing {
    // The clock handed to the typewriter reads this field through `this`, so it is declared before
    // the typewriter (and outlives it), and a Typing must stay where it was built.
    qint64 now = 1000;
    StreamTypewriter typewriter;

    // The text is set last, when the clock, memory, live flag and message id are already in place.
    // The test below reads the restored length straight after this constructor, before any frame.
    Typing(RowMemory *memory, const QString &messageId, const QString &text, bool live = true)
    {
        typewriter.setClock([this] { return now; });
        typewriter.setPlaceholderTime([] { return 100; });
        typewriter.setMemory(memory);
        typewriter.setLive(live);
        typewriter.setMessageId(messageId);
        typewriter.setText(text);
    }
    // The clock moves before `advance`, so the time passed in and the time the typewriter reads
    // for itself agree. Twelve frames take `now` from 1000 to 1192.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            now += Frame;
            typewriter.advance(now);
        }
    }
};

// Several blocks, so that a part of the text can hold finished ones. The heading and its blank
// line are the first 9 characters, so once more than 20 are shown a whole block lies behind the
// typing position.
const QString answer = QStringLiteral("## Plan\n\nFirst we read the files, then we change them one at a time.\n\n"
                                      "- one\n- two\n- three\n\nAnd at the end we run the tests again.");

// The relative luminance of a colour over an opaque background, as the WCAG contrast rule has it.
double luminance(const QColor &color)
{
    // Channels run from 0 to 1: dark values are scaled linearly, the others go through a power
    // curve.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so a grey's luminance is that of its one channel value: #050505 is
    // 5/255 = 0.0196, and 0.0196 / 12.92 gives about 0.0015. Alpha is not read here; contrast()
    // flattens a translucent foreground first.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Blends each channel by the foreground's alpha: white at half alpha over black gives 0.5 in each.
// The background's own alpha is ignored, so it has to be opaque; the result is opaque too.
QColor over(const QColor &color, const QColor &background)
{
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

// The lighter of the two goes on top, so the ratio is at least 1 whichever colour is darker: white
// on black is 1.05 / 0.05 = 21. The 0.05 also keeps a black background from dividing by zero.
double contrast(const QColor &color, const QColor &background)
{
    const double a = luminance(over(color, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Walks the visual tree breadth first, the root included and parents before their children. Hidden
// items are returned as well, so callers check isVisible() themselves.
QList<QQuickItem *> everyItem(QQuickItem *root)
{
    QList<QQuickItem *> all;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        all << item;
        queue += item->childItems();
    }
    return all;
}

// The background of the popup shown now (a tooltip), or null.
QQuickItem *shownPopupBackground(QQuickWindow &window)
{
    // Starts from the window's content item, not the scene's root, because Qt Quick Controls shows
    // a popup in the window's overlay, outside the item that declared it.
    for (QQuickItem *item : everyItem(window.contentItem())) {
        // The popup's item class is private to Qt, so it is recognised by its class name and its
        // background read as a property.
        if (item->isVisible() && QByteArray(item->metaObject()->className()).contains("PopupItem"))
            return qvariant_cast<QQuickItem *>(item->property("background"));
    }
    return nullptr;
}

// A small picture as a data address, so an image loads without a server.
QString pictureAddress()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A window showing one piece of QML written against the conversation module.
struct Scene {
    // Passed to the engine by address in load(). Members are destroyed in reverse order, so being
    // declared before the window keeps it alive until the window and its engine are gone.
    EnglishTexts texts;
    QQuickView window;
    // Declared after the window so that it is destroyed before the engine it was created with.
    std::unique_ptr<QQmlComponent> component;
    // Owned by the Scene and deleted in its destructor; null until load() has succeeded in
    // creating it.
    QQuickItem *root = nullptr;

    // Returns false when the QML does not build or the window is not exposed in time. The
    // translator and import path are set before the component gets its text, since its imports are
    // resolved against the engine. Call it once per Scene: `root` is overwritten without deleting
    // an earlier one.
    bool load(const QString &qml, QSize size = {520, 320})
    {
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setColor(QColor(QStringLiteral("#050505")));
        window.resize(size);
        component = std::make_unique<QQmlComponent>(window.engine());
        component->setData(QStringLiteral("import QtQuick\nimport Zorv.Core\nimport Zorv.Conversation\n").toUtf8()
                               + qml.toUtf8(),
                           QUrl(QStringLiteral("qrc:/threadrows/Scene.qml")));
        // The cast gives null both when creation fails and when the snippet's outermost object is
        // not an Item.
        root = qobject_cast<QQuickItem *>(component->create());
        if (!root) {
            qWarning() << component->errorString();
            return false;
        }
        // This sets the visual parent, without which nothing would be drawn. It does not pass on
        // ownership, so the Scene still has to delete the root.
        root->setParentItem(window.contentItem());
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Null when there is no such item, which lets tests poll with QTRY_VERIFY for an item to
    // appear or to go. Needs a loaded scene, as the search starts at `root`.
    QQuickItem *item(const QString &name) const { return findIn(root, name); }
    // Two moves, the first a pixel off the centre, so the last one is a real change of position
    // even if the pointer was already there. The item needs its final size by now, since the
    // centre is worked out from it.
    void hover(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseMove(&window, centre.toPoint() + QPoint(1, 1));
        QTest::mouseMove(&window, centre.toPoint());
    }
    // The body runs before the members are destroyed, so the root goes while its engine and window
    // still exist. After a failed load it deletes null, which does nothing.
    ~Scene() { delete root; }
};

} // namespace

// The class has no fields: each test makes its own memory, chat or scene, so none depends on what
// another left behind.
class ThreadRowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before a window starts its scene graph, so it is done
        // here, ahead of the first test. The software renderer needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // --- What a row keeps while it is away ---

    // A typewriter made again for a message goes on from what its earlier one had shown.
    void typewriterGoesOnFromWhereItWas_data()
    {
        QTest::addColumn<QString>("againId");
        QTest::addColumn<QString>("againText");
        // Going on takes both a matching id and a text that still begins with what was shown. The
        // last two rows break one condition each.
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("the same message, its text grown") << "m1" << answer + QStringLiteral(" More.") << true;
        QTest::newRow("the same message, the same text") << "m1" << answer << true;
        QTest::newRow("the same message, rewritten") << "m1" << QStringLiteral("Something else entirely.") << false;
        QTest::newRow("another message") << "m2" << answer << false;
    }
    void typewriterGoesOnFromWhereItWas()
    {
        QFETCH(QString, againId);
        QFETCH(QString, againText);
        QFETCH(bool, goesOn);
        // Outlives both typewriters, as the only thing that passes from the first to the second.
        RowMemory memory;
        qsizetype shown = 0;
        {
            Typing first(&memory, QStringLiteral("m1"), answer);
            // Twelve frames have to stop partway. More than 20 characters means the heading is
            // complete; fewer than the whole answer leaves something for the single frame at the
            // end to add, even where the text has not grown.
            first.frames(12);
            shown = first.typewriter.emittedLength();
            QVERIFY(shown > 20 && shown < answer.size());
        }
        Typing again(&memory, againId, againText);
        if (!goesOn) {
            QCOMPARE(again.typewriter.emittedLength(), 0);
            return;
        }
        // Before any frame: what was shown is there, settled, and its complete blocks are handed on.
        QCOMPARE(again.typewriter.emittedLength(), shown);
        QCOMPARE(again.typewriter.leadingText(), againText.left(shown));
        // The expected value comes from applying closedPrefixEnd to the shown part alone, so
        // blocks not yet reached must not be handed on. The next check rules out both sides being
        // empty.
        QCOMPARE(again.typewriter.closedPrefix(), againText.left(closedPrefixEnd(QStringView(againText).left(shown))));
        QVERIFY(!again.typewriter.closedPrefix().isEmpty());
        // One frame is enough to move on, so the restored text is not typed again first. This
        // typewriter's clock starts afresh at 1000, behind the 1192 where the first one stopped,
        // and that must not hold it back.
        again.frames(1);
        QVERIFY(again.typewriter.emittedLength() > shown);
    }

    // Everything kept for a message goes when the message leaves the thread, or the thread goes.
    void memoryForgetsWhatLeft()
    {
        RowMemory memory;
        memory.keepDraft(QStringLiteral("u1"), QStringLiteral("draft"));
        memory.setToolOpen(QStringLiteral("t1"), true);
        memory.setToolOpen(QStringLiteral("t2"), true);
        memory.noteTyped(QStringLiteral("a1"), answer, 10);
        // Takes the ids that stay, not those that leave. `t1` and `a1` are not among them, so an
        // open tool and a typed length go, while the draft of `u1` and the open state of `t2`
        // remain.
        memory.keepOnly({QStringLiteral("u1"), QStringLiteral("t2")});
        QCOMPARE(memory.draft(QStringLiteral("u1")).toString(), QStringLiteral("draft"));
        QVERIFY(!memory.toolOpen(QStringLiteral("t1")));
        QVERIFY(memory.toolOpen(QStringLiteral("t2")));
        // 0 means nothing is remembered, so a typewriter for this message would start from the
        // beginning.
        QCOMPARE(memory.typed(QStringLiteral("a1"), answer), 0);
        memory.clear();
        QVERIFY(!memory.draft(QStringLiteral("u1")).isValid());
        QVERIFY(!memory.toolOpen(QStringLiteral("t2")));
    }

    // A draft lives while its message is being edited; editing it again starts from the message.
    void draftFollowsEditing()
    {
        RowMemory memory;
        QVERIFY(!memory.draft(QStringLiteral("u1")).isValid());
        // Whether a draft exists is told by the variant being valid, not by its text. Otherwise a
        // reader who had cleared the field would get the old message back when the row is rebuilt.
        memory.keepDraft(QStringLiteral("u1"), QString());
        QVERIFY(memory.draft(QStringLiteral("u1")).isValid()); // an emptied field is a draft too
        memory.keepDraft(QStringLiteral("u1"), QStringLiteral("half written"));
        // Being told again of the same message keeps its draft; naming another message, as two
        // lines below, drops it.
        memory.editingChanged(QStringLiteral("u1"));
        QCOMPARE(memory.draft(QStringLiteral("u1")).toString(), QStringLiteral("half written"));
        memory.editingChanged(QStringLiteral("u2"));
        QVERIFY(!memory.draft(QStringLiteral("u1")).isValid());
        memory.keepDraft(QStringLiteral("u2"), QStringLiteral("other"));
        // An empty id means that nothing is being edited any more, which also ends the draft.
        memory.editingChanged(QString());
        QVERIFY(!memory.draft(QStringLiteral("u2")).isValid());
    }

    // The editor takes the keyboard once per editing, not each time its row is made again.
    void editorTakesTheKeyboardOncePerEditing()
    {
        RowMemory memory;
        const QString u1 = QStringLiteral("u1");
        memory.editingChanged(u1);
        // Asking uses up the permission: the first call after an edit starts gives true, later
        // ones false.
        QVERIFY(memory.takeEditorFocus(u1));
        QVERIFY(!memory.takeEditorFocus(u1)); // the row came back into the view
        // A repeated notice for the message already being edited does not start a new edit, so the
        // permission is not given back.
        memory.editingChanged(u1);
        QVERIFY(!memory.takeEditorFocus(u1));
        memory.editingChanged(QStringLiteral("u2"));
        QVERIFY(memory.takeEditorFocus(QStringLiteral("u2")));
        // The empty id closes the edit in between, which is what makes the next notice for `u1`
        // count as a new one.
        memory.editingChanged(QString());
        memory.editingChanged(u1); // the same message edited again
        QVERIFY(memory.takeEditorFocus(u1));
    }

    // --- A failed run ---

    void failedRunMarksItsLastItem_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("endedOn");
        QTest::addColumn<int>("marked"); // the item marked, -1 for none
        // Ids follow the position in `roles`: m0, m1 and so on. `endedOn` is such an id, while
        // `marked` is an index into the built items.
        QTest::newRow("a half answer") << QStringList{"human", "ai"} << "m1" << 1;
        QTest::newRow("a tool call after the text") << QStringList{"human", "ai", "tool"} << "m2" << 2;
        QTest::newRow("no answer at all") << QStringList{"human"} << "m0" << 0;
        // The run ended on m1, but with no text there the mark falls back to item 0, the human
        // message.
        QTest::newRow("an empty answer marks what came before") << QStringList{"human", "ai-empty"} << "m1" << 0;
        // The mark stays where that run ended, at m1, and does not move to the newest answer, m3.
        QTest::newRow("an older run, answered since") << QStringList{"human", "ai", "human", "ai"} << "m1" << 1;
        QTest::newRow("no failed run") << QStringList{"human", "ai"} << "" << -1;
    }
    void failedRunMarksItsLastItem()
    {
        QFETCH(QStringList, roles);
        QFETCH(QString, endedOn);
        QFETCH(int, marked);
        ChatState chat;
        chat.chatId = QStringLiteral("c1");
        for (int i = 0; i < roles.size(); ++i) {
            // "ai-empty" is a shorthand of this table: the message gets the role "ai" and an empty
            // text.
            const QString role = roles[i] == u"ai-empty" ? QStringLiteral("ai") : roles[i];
            boost::json::object content;
            if (role == u"tool")
                content = {{"tool_name", "read_file"}, {"resolved", false}};
            else
                content = {{"text", roles[i] == u"ai-empty" ? "" : "some text"}};
            boost::json::object message{{"id", QStringLiteral("m%1").arg(i).toStdString()},
                                         {"role", role.toStdString()},
                                         {"content", content}};
            chat.messages.push_back(boost::json::object{{"message", message}, {"fingerprint", "f"}});
        }
        // Without a failed run the set stays empty, rather than holding an empty id.
        if (!endedOn.isEmpty())
            chat.failedRunEnds.insert(endedOn);
        const QList<ThreadItem> items = buildThreadItems(chat, nullptr);
        // Each item is compared, so a mark on a second item fails as well. With `marked` at -1 no
        // index matches, and any mark at all fails.
        for (int i = 0; i < items.size(); ++i)
            QVERIFY2(items[i].failedRun == (i == marked), qPrintable(QString::number(i)));
    }

    // A resolved call whose output is nothing but an error (what the service sends for a tool
    // that failed) is a failed card with that error; any other output, errors inside results
    // included, is a result.
    void toolStatusFromItsOutput_data()
    {
        // A call counts as failed when "error" is the output's only key, is an object and has a
        // message; the type may be missing. The rows after the two failed ones each break one of
        // these conditions and come out as completed with a result.
        QTest::addColumn<bool>("resolved");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("running") << false << "" << "running" << false << false;
        QTest::newRow("a result") << true << R"({"rows": 3})" << "completed" << true << false;
        QTest::newRow("an error") << true << R"({"error": {"type": "FileNotFoundError", "message": "No such file"}})"
                                  << "failed" << false << true;
        QTest::newRow("an error without a type") << true << R"({"error": {"message": "boom"}})" << "failed" << false
                                                 << true;
        QTest::newRow("an error beside a result") << true << R"({"error": {"message": "x"}, "rows": 2})" << "completed"
                                                  << true << false;
        QTest::newRow("an error that is text") << true << R"({"error": "boom"})" << "completed" << true << false;
        QTest::newRow("an error without a message") << true << R"({"error": {"type": "X"}})" << "completed" << true
                                                    << false;
        // An output of JSON null is still a result: `has_value()` tells it apart from having no
        // output.
        QTest::newRow("null") << true << "null" << "completed" << true << false;
    }
    void toolStatusFromItsOutput()
    {
        QFETCH(bool, resolved);
        QFETCH(QString, output);
        QFETCH(QString, status);
        QFETCH(bool, hasResult);
        QFETCH(bool, hasError);
        ChatState chat;
        chat.chatId = QStringLiteral("c1");
        boost::json::object content{{"tool_name", "read_file"}, {"resolved", resolved}};
        // For the running call the key is left out altogether, not set to null, which would be an
        // output.
        if (!output.isEmpty())
            content["tool_output"] = boost::json::parse(output.toStdString());
        boost::json::object message{{"id", "t1"}, {"role", "tool"}, {"content", content}};
        chat.messages.push_back(boost::json::object{{"message", message}, {"fingerprint", "f"}});
        const QList<ThreadItem> items = buildThreadItems(chat, nullptr);
        // Checked first because the lines below index the first item.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].toolStatus, status);
        QCOMPARE(items[0].result.has_value(), hasResult);
        QCOMPARE(items[0].error.has_value(), hasError);
        if (hasError)
            QCOMPARE(items[0].error->as_object().at("message"), boost::json::parse(output.toStdString()).at("error").at("message"));
    }

    // --- Pictures ---

    // A picture that could not be fetched is not asked for again when its row is built again.
    void missingPictureIsAskedForOnce()
    {
        FakeServer server;
        // Counted in the server's handler, so it shows what was really requested, whatever the row
        // displays.
        int requests = 0;
        server.http().route(QStringLiteral("/gone.png"), [&requests] {
            ++requests;
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        });
        QVERIFY(server.listen());
        const QString address = server.url().toString() + QStringLiteral("/gone.png");
        // The row comes and goes in one window, as the thread's rows do.
        Scene scene;
        // Switching `built` makes the Loader destroy and create the ImageGroup while window and
        // engine stay. What is remembered about the failed address therefore has to live outside
        // the row.
        QVERIFY(scene.load(QStringLiteral("Item { width: 500; height: 300; property bool built: true\n"
                                          "Loader { active: parent.built; sourceComponent: ImageGroup { width: 500; "
                                          "images: [{url: \"%1\", alt: \"gone\", title: \"\"}] } } }")
                               .arg(address)));
        for (int built = 0; built < 3; ++built) {
            scene.root->setProperty("built", true);
            // The placeholder has to appear in each round, also in the second and third, where no
            // request may be made.
            QTRY_VERIFY(scene.item(QStringLiteral("imageUnavailable")));
            // Gives a repeated request time to reach the server and be counted before the row is
            // taken away.
            QTest::qWait(50);
            scene.root->setProperty("built", false);
            // Waits until the old row is really gone; otherwise the next round could find the
            // earlier placeholder.
            QTRY_VERIFY(!scene.item(QStringLiteral("imageCard")));
        }
        QCOMPARE(requests, 1);
    }

    // --- How the controls read ---

    // The thread's tooltips are the app's dark ones, not the style's light box.
    void tooltipsAreDark_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("target");
        QTest::newRow("a picture's title")
            << QStringLiteral("ImageGroup { width: 500; images: [{url: \"%1\", alt: \"a\", title: \"A title\"}] }")
                   .arg(pictureAddress())
            << "imageCard";
        QTest::newRow("a small round button") << QStringLiteral("GlyphButton { objectName: \"glyph\"; x: 60; y: 80; label: \"Copy\"; path: \"M5 5h10\" }")
                                              << "glyph";
        QTest::newRow("a version arrow")
            << QStringLiteral("BranchNavigator { x: 60; y: 80; index: 0; total: 2; versions: [\"main\", \"edit-1-a\"] }")
            << "branchNext";
    }
    void tooltipsAreDark()
    {
        QFETCH(QString, qml);
        QFETCH(QString, target);
        Scene scene;
        QVERIFY(scene.load(qml));
        QQuickItem *item = scene.item(target);
        QVERIFY(item);
        // Before layout the width is 0 and the computed centre would lie on the item's edge, so
        // the hover could miss.
        QTRY_VERIFY(item->width() > 0);
        QTest::qWait(100); // a picture loads
        scene.hover(item);
        // A tooltip opens after a delay, hence the polling; null means that none is shown yet.
        QTRY_VERIFY_WITH_TIMEOUT(shownPopupBackground(scene.window), 3000);
        const QColor color = shownPopupBackground(scene.window)->property("color").value<QColor>();
        // Greys up to about #3f3f3f (0.0497) stay below the limit, #404040 (0.051) does not, and a
        // white box would be 1.
        QVERIFY2(luminance(color) < 0.05, qPrintable(color.name()));
    }

    // The version arrows are big enough to hit, and they and the count read on the dark thread.
    void versionArrowsReadable()
    {
        Scene scene;
        // Theme is reached from QML, so the snippet copies its background into a property that the
        // test can read. Index 0 of 3 puts the navigator at its first version, which gives one
        // disabled arrow and one enabled arrow to check.
        QVERIFY(scene.load(QStringLiteral(
            "BranchNavigator { property color ground: Theme.background; index: 0; total: 3; versions: [\"main\", \"a\", \"b\"] }")));
        const QColor ground = scene.root->property("ground").value<QColor>();
        const struct {
            const char *name;
            bool enabled;
        } arrows[] = {{"branchPrev", false}, {"branchNext", true}};
        for (const auto &arrow : arrows) {
            QQuickItem *button = scene.item(QString::fromLatin1(arrow.name));
            QVERIFY(button);
            QCOMPARE(button->isEnabled(), arrow.enabled);
            QVERIFY2(button->width() >= 32 && button->height() >= 32,
                     qPrintable(QStringLiteral("%1: %2×%3").arg(arrow.name).arg(button->width()).arg(button->height())));
            QQuickItem *glyph = findIn(button, QStringLiteral("stepGlyph"));
            QVERIFY(glyph);
            const double ratio = contrast(glyph->property("color").value<QColor>(), ground);
            // The disabled arrow has a lower limit, so it may look dimmer than the enabled one but
            // must still be visible.
            QVERIFY2(ratio >= (arrow.enabled ? 7.0 : 3.0), qPrintable(QStringLiteral("%1: %2").arg(arrow.name).arg(ratio)));
        }
        QQuickItem *count = scene.item(QStringLiteral("branchCount"));
        QVERIFY(count);
        // The index counts from 0 and the label from 1, so index 0 of 3 reads "1/3".
        QCOMPARE(count->property("text").toString(), QStringLiteral("1/3"));
        QVERIFY(contrast(count->property("color").value<QColor>(), ground) >= 7.0);
        // pixelSize() is -1 for a font sized in points, so the size has to be set in pixels to
        // pass.
        QVERIFY(count->property("font").value<QFont>().pixelSize() >= 13);
    }

    // A tool card's values (JSON among them) are set in the code font, a fixed-pitch one.
    void toolValuesUseTheCodeFont_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("block");
        QTest::newRow("an inline value") << "412" << false;
        QTest::newRow("a JSON block") << "{\n  \"error\": {\n    \"type\": \"FileNotFoundError\"\n  }\n}" << true;
    }
    void toolValuesUseTheCodeFont()
    {
        QFETCH(QString, text);
        QFETCH(bool, block);
        Scene scene;
        // The text becomes a QML string literal, so its quotes and line breaks are escaped;
        // `QString(text)` is a copy because replace() edits in place. Backslashes are not escaped,
        // so a new row containing one would need that too, before the other two. Both values go
        // into one arg() call, which keeps a "%2" inside the text from being filled in.
        QVERIFY(scene.load(QStringLiteral("ToolValueRow { width: 460; name: \"result\"; text: %1; block: %2 }")
                               .arg(QStringLiteral("\"") + QString(text).replace(u'"', QStringLiteral("\\\"")).replace(u'\n', QStringLiteral("\\n")) + u'"',
                                    block ? QStringLiteral("true") : QStringLiteral("false"))));
        QQuickItem *shown = nullptr;
        for (QQuickItem *item : everyItem(scene.root)) {
            // Looks the item up by what it shows, for inline and block values alike. Requiring a
            // font passes over items that merely carry the text as a property, as the row itself
            // may. If several match, the last one found is kept.
            if (item->isVisible() && item->property("text").toString() == text && item->property("font").isValid())
                shown = item;
        }
        QVERIFY(shown);
        const QFont font = shown->property("font").value<QFont>();
        // QFontInfo describes the font really used, not the one asked for, so a missing code font
        // replaced by a proportional one fails here. The message gives both families.
        QVERIFY2(QFontInfo(font).fixedPitch(), qPrintable(font.family() + QStringLiteral(" / ") + QFontInfo(font).family()));
    }
};

QTEST_MAIN(ThreadRowsTest)
#include "tst_threadrows.moc"
