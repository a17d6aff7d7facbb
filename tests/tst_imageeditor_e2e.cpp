// The image editor as the user meets it: the desktop host in this process beside the stand-in
// services, driven with clicks and keys from the first generation to saving the result.
#include "desktopsession.h"
#include "displaytest.h"
#include "editorprovider.h"
#include "i18nprovider.h"
#include "imageactions.h"
#include "imageeditorsession.h"
#include "imagereferences.h"
#include "maskcanvas.h"
#include "viewerzoom.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// The scaled time limits and the long fixed wait use the session's own scaling, so test and
// session stretch together. Plain QTRY checks keep Qt Test's default of five seconds, and the
// short pause in clickSettled is not scaled.
int scaled(int ms)
{
    return DesktopSession::scaled(ms);
}

} // namespace

// Qt Test runs the slots in the order they are written, and all of them share one session. Each
// operation works on the image and history left by the one before, so moving, adding or removing a
// slot changes what later ones find; continueFromHistory even counts the entries made so far.
class ImageEditorEndToEndTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application object. Whatever has to be in
    // place for that construction belongs here, as initTestCase already runs too late for it.
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        // Each request is held back a little, so the busy state can be seen.
        QVERIFY(m_session.start({QStringLiteral("--latency"), QStringLiteral("250")}));
        QVERIFY(m_session.openOverlay());
        m_session.page()->navigation()->navigate(Navigation::ImageEditor);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view(), QStringLiteral("imageEditorScreen")), scaled(10000));
        // The slots start clicking straight after this, so setup ends only when the model list has
        // finished loading, not as soon as the screen appears.
        QTRY_VERIFY_WITH_TIMEOUT(!editor()->modelsLoading(), scaled(10000));
        DesktopSession::screenshot(QStringLiteral("editor-home"));
    }

    // Qt Test also runs this when initTestCase failed or skipped, so stop() can be reached with a
    // session that never started.
    void cleanupTestCase() { m_session.stop(); }

    void generate()
    {
        click(view(), find(view(), QStringLiteral("category-generation")));
        QTRY_VERIFY(shown(view(), QStringLiteral("generationPrompt")));
        typeInto(QStringLiteral("generationPrompt"), QStringLiteral("a red fox in the snow"));
        // A second Enter while it runs sends nothing more.
        QTest::keyClick(&view(), Qt::Key_Return);
        QTest::keyClick(&view(), Qt::Key_Return);
        // Checked without waiting: the editor has to be busy by the time the key event returns.
        // That same state is what makes it ignore the second Return.
        QVERIFY(editor()->busy());
        QTRY_VERIFY(shown(view(), QStringLiteral("busyOverlay")));
        DesktopSession::screenshot(QStringLiteral("editor-busy"));
        waitForResult(QStringLiteral("generation"));
        // Two Returns, one entry: a second request let through would have added another generation
        // to the history.
        QCOMPARE(editor()->history().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(imageLoaded(), scaled(10000));
        DesktopSession::screenshot(QStringLiteral("editor-generation"));
    }

    void resizeAt2K()
    {
        openTool(QStringLiteral("edit"), QStringLiteral("resize"));
        QTRY_VERIFY(shown(view(), QStringLiteral("resolutionSelect")));
        QCOMPARE(editor()->resizeResolution(), QStringLiteral("2K"));
        QTRY_VERIFY(textOf("currentSize").contains(QStringLiteral(" × ")));
        DesktopSession::screenshot(QStringLiteral("editor-resize"));
        clickSettled(find(view(), QStringLiteral("resizeSend")));
        // The test picks neither ratio nor resolution, so both parts of the reason are the tool's
        // starting values: match_input_image, and the 2K checked above.
        waitForResult(QStringLiteral("resize: match_input_image · 2K"));
    }

    void repaintAnArea()
    {
        openTool(QStringLiteral("edit"), QStringLiteral("area"));
        QTRY_VERIFY_WITH_TIMEOUT(imageLoaded(), scaled(10000));
        QTRY_VERIFY_WITH_TIMEOUT(find(view(), QStringLiteral("maskCanvas")), scaled(10000));
        auto *canvas = qobject_cast<MaskCanvas *>(find(view(), QStringLiteral("maskCanvas")));
        QVERIFY(canvas);
        QTRY_VERIFY(canvas->layer());
        // Read before the refused send, so the comparison with epoch + 1 at the end also shows
        // that the refusal left the count alone and that the one finished repaint raised it once.
        const int epoch = editor()->maskEpoch();
        // Sending without a painted area only says what is missing.
        typeInto(QStringLiteral("areaPrompt"), QStringLiteral("a woolly hat"));
        QTest::keyClick(&view(), Qt::Key_Return);
        // The notice holds a translation key rather than the translated text, so this comparison
        // does not depend on the language.
        QTRY_COMPARE(editor()->notice(), QStringLiteral("editor.needMask"));

        // Mouse events take window coordinates, so points given as fractions of the canvas are
        // mapped to the scene first. The stroke runs from 30% across and 40% down to 70% across
        // and 50% down.
        const QPointF from = canvas->mapToScene(QPointF(canvas->width() * 0.3, canvas->height() * 0.4));
        const QPointF to = canvas->mapToScene(QPointF(canvas->width() * 0.7, canvas->height() * 0.5));
        QTest::mousePress(&view(), Qt::LeftButton, {}, from.toPoint());
        // Ten moves make a drag rather than a jump. Dividing by 10.0 keeps the fraction: step 5
        // lands at (0.5, 0.45) of the canvas, while integer division would stay at the start until
        // step 10.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&view(), (from + (to - from) * (step / 10.0)).toPoint());
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, to.toPoint());
        QTRY_VERIFY(editor()->hasAreaMask());
        QVERIFY(canvas->canUndo());
        // Zooms about the middle of the stroke just painted, (0.5, 0.45), so the screenshot shows
        // the mask enlarged. The negative delta zooms in.
        session()->zoom()->wheel(0.5, 0.45, -500);
        QVERIFY(session()->zoom()->zoomed());
        QTRY_VERIFY(shown(view(), QStringLiteral("minimap")));
        DesktopSession::screenshot(QStringLiteral("editor-mask-zoomed"));
        // Escape first goes back to the fitted view and stays in the tool.
        QTest::keyClick(&view(), Qt::Key_Escape);
        QTRY_VERIFY(!session()->zoom()->zoomed());
        QCOMPARE(editor()->submenu(), QStringLiteral("area"));

        // The text typed before the refused send is still in the box, so now that there is a mask
        // the button alone is enough. The button is looked up inside this box, not in the whole
        // view.
        click(view(), findIn(find(view(), QStringLiteral("areaPrompt")), QStringLiteral("sendButton")));
        waitForResult(QStringLiteral("area"));
        // A finished repaint uses up its mask: the epoch moves on by one and no painted area is
        // left for the next edit.
        QTRY_COMPARE(editor()->maskEpoch(), epoch + 1);
        QVERIFY(!editor()->hasAreaMask());
    }

    void removeTheBackground()
    {
        openTool(QStringLiteral("edit"), QStringLiteral("background"));
        typeInto(QStringLiteral("backgroundPrompt"), QStringLiteral("elimina el fondo"));
        QTest::keyClick(&view(), Qt::Key_Return);
        waitForResult(QStringLiteral("background"));
    }

    void applyAPerspective()
    {
        openTool(QStringLiteral("edit"), QStringLiteral("perspective"));
        QTRY_VERIFY(shown(view(), QStringLiteral("perspective-picado")));
        DesktopSession::screenshot(QStringLiteral("editor-perspective"));
        clickSettled(find(view(), QStringLiteral("perspective-picado")));
        // Choosing a perspective only marks it, and does so within the click. The request goes out
        // with the apply button below.
        QCOMPARE(editor()->selectedPerspective(), 5);
        clickSettled(find(view(), QStringLiteral("perspectiveApply")));
        waitForResult(QStringLiteral("perspective: Picado"));
    }

    void applyAGenre()
    {
        openTool(QStringLiteral("effects"), QStringLiteral("genres"));
        QTRY_VERIFY(shown(view(), QStringLiteral("effect-anime")));
        clickSettled(find(view(), QStringLiteral("effect-anime")));
        QTRY_VERIFY(shown(view(), QStringLiteral("effectCard")));
        DesktopSession::screenshot(QStringLiteral("editor-genres"));
        clickSettled(findIn(find(view(), QStringLiteral("effectCard")), QStringLiteral("cardApply")));
        // The reason carries the effect's displayed name, not the id in the object name:
        // effect-anime gives "Anime" here, and effect-moonlight gives "Luz de luna" in
        // applyALighting.
        waitForResult(QStringLiteral("effect: Anime"));
    }

    void continueFromHistory()
    {
        // Six rows for the six operations so far: generation, resize, area, background,
        // perspective and genre. If one of those slots fails or is run alone, this count does not
        // come out.
        QTRY_COMPARE(findAll(find(view(), QStringLiteral("editorHistoryList")), QStringLiteral("editorHistoryRow")).size(), 6);
        const EditorHistoryEntry oldest = editor()->history().last();
        QCOMPARE(oldest.reason, QStringLiteral("generation"));
        QQuickItem *row = nullptr;
        // The row is matched by its entry id, because the order of the items found in a list need
        // not be the order in which they are shown.
        for (QQuickItem *candidate : findAll(find(view(), QStringLiteral("editorHistoryList")), QStringLiteral("editorHistoryRow"))) {
            if (candidate->property("entryId").toString() == oldest.id)
                row = candidate;
        }
        if (!row) {
            // The oldest row is beyond the list's end: scroll it into view.
            QMetaObject::invokeMethod(find(view(), QStringLiteral("editorHistoryList")), "positionViewAtEnd");
            QTRY_VERIFY(!findAll(find(view(), QStringLiteral("editorHistoryList")), QStringLiteral("editorHistoryRow")).isEmpty());
            for (QQuickItem *candidate : findAll(find(view(), QStringLiteral("editorHistoryList")), QStringLiteral("editorHistoryRow")))
                if (candidate->property("entryId").toString() == oldest.id)
                    row = candidate;
        }
        QVERIFY(row);
        click(view(), row);
        QTRY_COMPARE(editor()->historyEntryId(), oldest.id);
        QTRY_VERIFY(shown(view(), QStringLiteral("detailContinue")));
        DesktopSession::screenshot(QStringLiteral("editor-history-detail"));
        // Escape closes the detail first and stays in the editor.
        QTest::keyClick(&view(), Qt::Key_Escape);
        QTRY_VERIFY(editor()->historyEntryId().isEmpty());
        QCOMPARE(m_session.page()->navigation()->view(), Navigation::ImageEditor);

        click(view(), row);
        QTRY_VERIFY(shown(view(), QStringLiteral("detailContinue")));
        clickSettled(find(view(), QStringLiteral("detailContinue")));
        // Continuing makes the saved entry the current image again, so the slots after this one
        // work on the first generation and not on the anime result.
        QTRY_COMPARE(imagereferences::savedImageId(editor()->image()), oldest.id);
        QTRY_VERIFY(editor()->historyEntryId().isEmpty());
    }

    void saveAndCopy()
    {
        openTool(QStringLiteral("prompting"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(imageLoaded(), scaled(10000));
        // Emptied first, so that an image left by something else cannot satisfy the wait below.
        QGuiApplication::clipboard()->clear();
        clickSettled(find(view(), QStringLiteral("viewerCopy")));
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->image().isNull(), scaled(10000));

        QTemporaryDir downloads;
        session()->actions()->setDownloadFolder(downloads.path());
        QSignalSpy saved(session()->actions(), &ImageActions::saveFinished);
        session()->actions()->saveToDownloads(editor()->image(), QStringLiteral("zorv-generation"));
        // The same image under a name that tries to climb out of the folder. The path part has to
        // be dropped, which leaves the name just used, so this copy gets a number instead of
        // overwriting the first.
        session()->actions()->saveToDownloads(editor()->image(), QStringLiteral("../zorv-generation"));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, scaled(10000));
        QVERIFY(saved.at(0).at(0).toBool() && saved.at(1).at(0).toBool());
        const QStringList files = QDir(downloads.path()).entryList(QDir::Files, QDir::Name);
        // Sorted by name, the space in "zorv-generation (1).png" comes before the dot in
        // "zorv-generation.png", so files.last() below is the copy without a number.
        QCOMPARE(files, QStringList({QStringLiteral("zorv-generation (1).png"), QStringLiteral("zorv-generation.png")}));
        QImage written;
        QVERIFY(written.load(downloads.filePath(files.last())));

        // The save button: the image is fetched, then the dialog suggests its name; the file the
        // user picks there gets the image.
        QTemporaryDir chosen;
        session()->actions()->setPicturesFolder(chosen.filePath(QStringLiteral("Pictures")));
        clickSettled(find(view(), QStringLiteral("viewerSave")));
        QObject *saver = view().rootObject()->findChild<QObject *>(QStringLiteral("viewerSaver"));
        QVERIFY(saver);
        // The picker stays null until the image has been fetched, so its appearance is what tells
        // that the dialog is ready.
        QTRY_VERIFY_WITH_TIMEOUT(saver->property("picker").value<QObject *>(), scaled(10000));
        QObject *picker = saver->property("picker").value<QObject *>();
        DesktopSession::screenshot(QStringLiteral("editor-save-dialog"));
        QVERIFY(picker->property("suggestedName").toString().startsWith(QStringLiteral("zorv-image.")));
        // The user keeps the suggested name in the folder the dialog opened on (made for it).
        QVERIFY(QMetaObject::invokeMethod(picker, "accept"));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 3, scaled(10000));
        QVERIFY(saved.at(2).at(0).toBool());
        QVERIFY(written.load(chosen.filePath(QStringLiteral("Pictures/")) + picker->property("suggestedName").toString()));
        // The file saved through the dialog went to the chosen folder alone; the downloads still
        // hold the two earlier copies.
        QCOMPARE(QDir(downloads.path()).entryList(QDir::Files).size(), 2);
    }

    // The copied picture pasted into the generation prompt joins its attachments.
    void pasteIntoThePrompt()
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        QGuiApplication::clipboard()->setImage(picture);
        openTool(QStringLiteral("generation"), QString());
        // The attachments are shared within the editor and may not be empty here, so the paste is
        // measured as one more than before.
        const int before = int(editor()->sharedAttachments().size());
        QQuickItem *field = findIn(find(view(), QStringLiteral("generationPrompt")), QStringLiteral("promptField"));
        QVERIFY(field);
        click(view(), field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(int(editor()->sharedAttachments().size()), before + 1);
        QVERIFY(editor()->sharedAttachments().last().id.startsWith(QStringLiteral("att-")));
        DesktopSession::screenshot(QStringLiteral("editor-generation-attachments"));
    }

    void applyALighting()
    {
        openTool(QStringLiteral("effects"), QStringLiteral("lighting"));
        QTRY_VERIFY(shown(view(), QStringLiteral("effect-moonlight")));
        clickSettled(find(view(), QStringLiteral("effect-moonlight")));
        QTRY_VERIFY(shown(view(), QStringLiteral("effectCard")));
        DesktopSession::screenshot(QStringLiteral("editor-lighting"));
        clickSettled(findIn(find(view(), QStringLiteral("effectCard")), QStringLiteral("cardApply")));
        waitForResult(QStringLiteral("effect: Luz de luna"));
    }

    // A service slow to answer: the busy cover offers to cancel, in both languages, and what the
    // service sends afterwards changes nothing.
    void cancelASlowOperation_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("es") << QStringLiteral("es") << QStringLiteral("Cancelar");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Cancel");
    }
    void cancelASlowOperation()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        m_session.page()->i18n()->setLocale(locale);
        // Runs on every way out, including a failed check that returns early, so the next row or
        // slot starts in Spanish. The delay goes to 0, not back to the 250 ms the session started
        // with.
        const auto restore = qScopeGuard([this] {
            m_session.post(QStringLiteral("/_standin/faults"), R"({"latency_ms":0})");
            m_session.page()->i18n()->setLocale(QStringLiteral("es"));
        });
        openTool(QStringLiteral("prompting"), QStringLiteral("metaprompting"));
        typeInto(QStringLiteral("metaPrompt"), QStringLiteral("a fox"));
        const QString prompt = editor()->sharedPrompt();
        // Set just before sending, so opening the tool and typing are not slowed. The reply is due
        // 2500 ms after the send, and the wait after cancelling is at least a second longer, so it
        // has come by the final comparison.
        QVERIFY(m_session.post(QStringLiteral("/_standin/faults"), R"({"latency_ms":2500})"));
        QTest::keyClick(&view(), Qt::Key_Return);
        QVERIFY(editor()->busy());
        QTRY_VERIFY(shown(view(), QStringLiteral("busyCancel")));
        QVERIFY(DesktopSession::showsText(find(view(), QStringLiteral("busyCancel")), cancel));
        DesktopSession::screenshot(QStringLiteral("editor-busy-cancel-") + locale);
        click(view(), find(view(), QStringLiteral("busyCancel")));
        QTRY_VERIFY(!editor()->busy());
        // Cancelling is the user's choice and must not be reported as a failure.
        QVERIFY(editor()->error().isEmpty());
        QVERIFY(!shown(view(), QStringLiteral("busyOverlay")));
        // The improved prompt arrives too late to replace the text.
        QTest::qWait(scaled(3500));
        QCOMPARE(editor()->sharedPrompt(), prompt);
    }

    void englishScreen()
    {
        m_session.page()->i18n()->setLocale(QStringLiteral("en"));
        openTool(QStringLiteral("prompting"), QStringLiteral("metaprompting"));
        QTRY_VERIFY(DesktopSession::showsText(find(view(), QStringLiteral("categoryBar")), QStringLiteral("Effects")));
        DesktopSession::screenshot(QStringLiteral("editor-meta-en"));
        m_session.page()->i18n()->setLocale(QStringLiteral("es"));
        // The bar has to change its text in place: nothing is reopened between the switch of
        // language and this check.
        QTRY_VERIFY(DesktopSession::showsText(find(view(), QStringLiteral("categoryBar")), QStringLiteral("Efectos")));
    }

private:
    // Usable only once openOverlay() has succeeded, as it dereferences the overlay without a
    // check.
    QQuickView &view() { return *m_session.overlay(); }
    ImageEditorSession *session() { return m_session.page()->imageEditor(); }
    EditorProvider *editor() { return session()->editor(); }

    QString textOf(const char *name)
    {
        QQuickItem *item = find(view(), QLatin1String(name));
        // An item not found gives an empty text, so a check that polls this simply tries again.
        return item ? item->property("text").toString() : QString();
    }

    bool imageLoaded()
    {
        QQuickItem *image = find(view(), QStringLiteral("viewerImage"));
        // 1 is Ready in the status of Qt Quick's Image; an image still loading or failed has
        // another value.
        return image && image->property("status").toInt() == 1;
    }

    // Opens a category and, when given, one of its tools, the way the bar and the menus do.
    void openTool(const QString &category, const QString &submenu)
    {
        // Climbs until there is no level left to leave, so a tool can be opened from wherever the
        // slot before ended. The loop relies on goUp() returning false at the top.
        while (editor()->goUp()) {
        }
        click(view(), find(view(), QStringLiteral("category-") + category));
        QTRY_COMPARE(editor()->category(), category);
        if (submenu.isEmpty())
            return;
        QTRY_VERIFY(shown(view(), QStringLiteral("submenu-") + submenu));
        click(view(), find(view(), QStringLiteral("submenu-") + submenu));
        QTRY_COMPARE(editor()->submenu(), submenu);
    }

    // Clicks an item once the panel around it has stopped moving (panels grow as they fill).
    void clickSettled(QQuickItem *item)
    {
        QVERIFY(item);
        QPointF last(-1, -1);
        // The macro calls the lambda repeatedly, so the last position lives outside it. Two equal
        // readings in a row are needed: heights of 300, 320 and 320 pass at the third. The pause
        // keeps two readings from falling in the same moment of the movement.
        QTRY_VERIFY([&] {
            const QPointF now = item->mapToScene(QPointF(0, 0));
            const bool still = now == last;
            last = now;
            QTest::qWait(100);
            return still;
        }());
        click(view(), item);
    }

    void typeInto(const QString &box, const QString &text)
    {
        QQuickItem *field = findIn(find(view(), box), QStringLiteral("promptField"));
        QVERIFY(field);
        click(view(), field);
        // Keys go to whatever has the focus, so typing before the field has it would lose the text
        // or put it elsewhere.
        QTRY_VERIFY(field->hasActiveFocus());
        type(view(), text);
    }

    // Waits for the operation to end with a new saved result of this reason, shown as the image.
    void waitForResult(const QString &reason)
    {
        // Call this after the operation has started, since an idle editor passes at once. The
        // error is checked before the history, so a failed request shows its own message instead
        // of a timeout. The newest entry comes first and is told by its reason alone, so two
        // operations in a row with the same reason could not be told apart.
        QTRY_VERIFY_WITH_TIMEOUT(!editor()->busy(), scaled(20000));
        QVERIFY2(editor()->error().isEmpty(), qPrintable(editor()->error()));
        QTRY_VERIFY_WITH_TIMEOUT(!editor()->history().isEmpty() && editor()->history().first().reason == reason,
                                 scaled(10000));
        QCOMPARE(imagereferences::savedImageId(editor()->image()), editor()->history().first().id);
    }

    DesktopSession m_session;
};

QTEST_MAIN(ImageEditorEndToEndTest)
#include "tst_imageeditor_e2e.moc"
