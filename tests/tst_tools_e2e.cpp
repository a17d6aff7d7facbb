// A signed-in user against the stand-in services, through the overlay's real screens: import an
// MCP file and install it watching the console, open its package; write one by hand with a
// generated icon; install and remove a plugin.
#include "agentsprovider.h"
#include "catalogue.h"
#include "consolelog.h"
#include "i18nprovider.h"
#include "customizesession.h"
#include "displaytest.h"
#include "iconimage.h"
#include "mcpcreateform.h"
#include "mcpcreateinput.h"
#include "mcpinstalljob.h"
#include "mcpscreen.h"
#include "navigation.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "pluginmarket.h"
#include "standinsession.h"
#include "testprocess.h"
#include "toolssession.h"
#include "viewdriver.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// Screens are kept for a look when ZORV_TEST_SCREENSHOTS names a folder.
void keep(QQuickView &view, const QString &name)
{
    // An unset variable reads as an empty string, so a normal run grabs nothing. The result of
    // save is not looked at, so a picture that cannot be written leaves the test's outcome alone;
    // the folder has to exist beforehand, as saving does not create it.
    const QString folder = qEnvironmentVariable("ZORV_TEST_SCREENSHOTS");
    if (!folder.isEmpty())
        view.grabWindow().save(folder + u"/"_qs + name + u".png"_qs);
}

// Searches the QObject tree under the window's content item and gives the first T found, or null
// when there is none, so callers verify the result before using it. The pointer belongs to the
// screen that was live at the time: after navigating away and back it has to be fetched again.
template<typename T>
T *objectIn(QQuickView &view)
{
    const auto all = view.contentItem()->findChildren<T *>();
    return all.isEmpty() ? nullptr : all.first();
}

// Moves or presses the X pointer from outside the process, as a user's hand does; the test's
// events keep flowing while xdotool runs.
bool pointer(const QStringList &arguments)
{
    // The order of the conditions matters: an xdotool that does not start gives false at once, and
    // the exit code is read only after the process has ended. One still running after 5 seconds
    // also counts as a failure.
    TestProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForStarted() && QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 5000)
           && xdotool.exitCode() == 0;
}

// Arguments for one xdotool move, in screen coordinates and not the window's. The list can be
// extended, so at(from) with "mousedown" and "1" added moves and presses in a single run, with
// nothing in between.
QStringList at(QPoint point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

// Everything one test needs, built afresh on its stack. Members are destroyed in reverse order, so
// the view goes before the services its page was given; keep standin declared ahead of view.
struct SignedInOverlay {
    StandInSession standin;
    QQuickView view;
    Page *page = nullptr;

    // Gives false instead of asserting, because a QVERIFY in here would only return from this
    // function; the caller's QVERIFY stops the test. The services start first, since loading the
    // page needs them.
    bool open()
    {
        if (!standin.start({}))
            return false;
        view.resize(1440, 900);
        page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        if (!page)
            return false;
        view.show();
        // The waits run in turn and stop at the first that fails: window exposed, layout shown,
        // package catalogue ready. After a true result a test can navigate and read the packages
        // without waiting for them again.
        return QTest::qWaitForWindowExposed(&view)
               && QTest::qWaitFor([this] { return shown(view, QStringLiteral("appLayout")); }, 10000)
               && QTest::qWaitFor([this] { return page->customize()->agents()->packages()->status() == Catalogue::Ready; }, 10000);
    }
};

} // namespace

// Each test opens its own SignedInOverlay and mixes two ways of driving it: clicks and keys on the
// real items where the screen itself is under test, and direct calls on the screen or input
// objects where only what follows matters. Results are mostly polled with the QTRY macros, because
// the page and the services answer through the event loop.
class ToolsEndToEndTest : public QObject {
    Q_OBJECT
public:
    // Qt Test calls initMain before it constructs the application object, which is the last moment
    // for settings the application reads as it starts. Moving this to initTestCase would be too
    // late.
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips all the test functions, so none of them has to ask
        // for a display. The modules are registered once, before the first page is loaded.
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    // Follows one package through its whole life: dropped file, confirmation, install, catalogue,
    // list and removal. The later steps use the id my_tools_mcp that the first ones produce, so
    // they cannot be reordered or run alone.
    void importInstallAndOpenThePackage()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        QTRY_VERIFY(shown(view, u"workshopScreen"_qs));
        // Pointing at an option shows its picture behind the window.
        QQuickItem *mcpOption = find(view, u"workshopOption_mcp"_qs);
        // mouseMove takes window coordinates, so the option's centre is mapped from the item to
        // the scene first.
        QTest::mouseMove(&view, mcpOption->mapToScene(QPointF(mcpOption->width() / 2, mcpOption->height() / 2)).toPoint());
        // The item's "shown" property holds the name of the option whose picture is up; it is
        // unrelated to the shown() helper used around it.
        QTRY_COMPARE(find(view, u"workshopScreen"_qs)->property("shown").toString(), u"mcp"_qs);
        // The check above has already passed; this pause only lets the screen settle for the
        // screenshot.
        QTest::qWait(700);
        keep(view, u"workshop"_qs);
        click(view, mcpOption);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));

        QTemporaryDir dir;
        // The package id comes from this name and not from the server key "files": without .json,
        // and with the dash and the dot turned into underscores, my-tools.mcp.json gives
        // my_tools_mcp. Renaming the file means changing every id expected below.
        const QString file = dir.filePath(u"my-tools.mcp.json"_qs);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"mcpServers": {"files": {"command": "npx", "args": ["-y", "@zorv/files-mcp"], "env": {"TOKEN": "s3cret"}}}})");
        // Closing flushes QFile's buffer. Without it the screen could read an empty file, as out
        // stays in scope until the end of the test.
        out.close();
        McpScreen *screen = objectIn<McpScreen>(view);
        QVERIFY(screen);
        // What a drop of the file does once its verdict is "accept".
        screen->dragEntered({QUrl::fromLocalFile(file)});
        // Compared without polling: the verdict has to be set by the time dragEntered returns.
        QCOMPARE(screen->dropVerdict(), McpScreen::Accept);
        QTRY_VERIFY(shown(view, u"mcpDropOverlay"_qs));
        screen->dropped({QUrl::fromLocalFile(file)});
        QTRY_VERIFY(shown(view, u"mcpConfirmInstall"_qs));
        QTRY_VERIFY(shown(view, u"mcpConfirmCommand"_qs));
        const QString command = find(view, u"mcpConfirmCommand"_qs)->property("text").toString();
        // The comparison is exact: the command stands bare after "$ ", each argument is in quotes,
        // and the TOKEN value from the file's env does not appear in this text.
        QCOMPARE(command, u"$ npx \"-y\" \"@zorv/files-mcp\""_qs);
        keep(view, u"mcp-confirm"_qs);
        click(view, find(view, u"mcpConfirmInstall"_qs));

        QTRY_VERIFY(shown(view, u"mcpInstallView"_qs));
        McpInstallJob *job = overlay.page->tools()->job();
        // This samples the phase while the job runs, so a set-up that finished between two looks
        // would fail here. It proves that the job passes through Initializing and does not jump
        // straight to Done.
        QTRY_COMPARE(job->phase(), McpInstallJob::Initializing);
        QTest::qWait(200);
        keep(view, u"mcp-install-running"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(job->phase(), McpInstallJob::Done, 15000);
        QCOMPARE(job->mcpId(), u"my_tools_mcp"_qs);
        QVERIFY(job->log()->text().contains(u"my_tools_mcp is ready"_qs));
        // 0x1b is the escape character that begins terminal sequences; the console's text must
        // hold none.
        QVERIFY(!job->log()->text().contains(QChar(0x1b)));
        QTRY_VERIFY(shown(view, u"mcpInstallFinish"_qs));
        QTest::qWait(600);
        keep(view, u"mcp-install-done"_qs);

        // Finishing does two things: it returns to the editor and resets the job. The phase is
        // compared without polling, so the reset has to be done by the time the view has changed.
        click(view, find(view, u"mcpInstallFinish"_qs));
        QTRY_COMPARE(navigation->view(), Navigation::AgentEditor);
        QCOMPARE(job->phase(), McpInstallJob::Idle);
        QTRY_VERIFY(overlay.page->customize()->agents()->packages()->find(u"my_tools_mcp"_qs));
        keep(view, u"editor-after-install"_qs);

        // The MCP view lists it now; removing it checks it is gone.
        navigation->navigate(Navigation::Workshop);
        // The rows and their buttons are named after the package id. Removing takes two clicks:
        // the first brings up the confirm button, the second acts.
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpRow_my_tools_mcp"_qs));
        keep(view, u"mcp-list"_qs);
        click(view, find(view, u"mcpUninstall_my_tools_mcp"_qs));
        QTRY_VERIFY(shown(view, u"mcpUninstallConfirm_my_tools_mcp"_qs));
        click(view, find(view, u"mcpUninstallConfirm_my_tools_mcp"_qs));
        // Asks that find gives nothing, which is stricter than the row not being shown.
        QTRY_VERIFY_WITH_TIMEOUT(!find(view, u"mcpRow_my_tools_mcp"_qs), 10000);
        // Fetched again because the earlier pointer dates from before the install view and the
        // editor replaced the MCP view.
        screen = objectIn<McpScreen>(view);
        QVERIFY(screen);
        QCOMPARE(screen->errorKey(), QString());
    }

    // Files dragged from another program through the X server's drag and drop: one MCP file is
    // offered and opens its confirmation; two files, or a picture, are refused and cannot be
    // dropped.
    void aFileDraggedFromAnotherProgram_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one MCP file") << QStringList{"dragged-tools.json"} << true;
        QTest::newRow("two files") << QStringList{"a.json", "b.json"} << false;
        QTest::newRow("a picture") << QStringList{"icon.png"} << false;
    }

    // Runs a second program that owns the drag, so the events reach the view through the X server
    // and not by direct calls. The two programs keep in step through the lines the source prints:
    // "ready" before the press, and the outcome after the release.
    void aFileDraggedFromAnotherProgram()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, accepted);
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        McpScreen *screen = objectIn<McpScreen>(view);
        QVERIFY(screen);

        QTemporaryDir dir;
        QStringList arguments{u"1700"_qs, u"60"_qs};
        for (const QString &name : names) {
            // out is local to the loop, so each file is flushed and closed before the drag source
            // is started.
            QFile out(dir.filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Every file gets the same text, icon.png included. The refused picture therefore
            // differs from the accepted file in its name and not in its contents.
            out.write(R"({"mcpServers": {"dragged": {"command": "uvx", "args": ["dragged-mcp"]}}})");
            arguments << out.fileName();
        }
        TestProcess source;
        source.start(QStringLiteral(ZORV_BINARY_DIR "/tests/zorv-drag-source"), arguments);
        QVERIFY(source.waitForStarted());
        // The press must wait for this line, or it could land before the source's window is there
        // to receive it.
        QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), 10000);
        QCOMPARE(source.readLine().trimmed(), QByteArray("ready"));

        // Pressed on the other program's window and carried over this one in a few steps.
        const QPoint from(1780, 140);
        // xdotool works on the whole screen, so the view's centre is turned into global
        // coordinates.
        const QPoint to = view.mapToGlobal(QPoint(view.width() / 2, view.height() / 2));
        QVERIFY(pointer(at(from) << u"mousedown"_qs << u"1"_qs));
        // Multiplying before dividing makes the last step land exactly on the target. With the
        // view at the screen's origin the target is (720, 450): step 4 adds (-530, 155) to (1780,
        // 140), giving (1250, 295), and step 8 gives (720, 450). The pauses let both programs
        // handle each move.
        for (int step = 1; step <= 8; ++step) {
            QVERIFY(pointer(at(from + (to - from) * step / 8)));
            QTest::qWait(50);
        }
        QTRY_COMPARE(screen->dropVerdict(), accepted ? McpScreen::Accept : McpScreen::Reject);
        QTRY_VERIFY(shown(view, u"mcpDropOverlay"_qs));
        // The expected texts are Spanish because the page starts in that language; tests that want
        // English call setLocale first.
        QCOMPARE(find(view, u"mcpDropText"_qs)->property("text").toString(),
                 accepted ? u"Suelta el MCP para importarlo"_qs : u"Ese fichero no es un MCP"_qs);
        QTest::qWait(300);
        keep(view, accepted ? u"mcp-drop"_qs : u"mcp-drop-refused"_qs);

        QVERIFY(pointer({u"mouseup"_qs, u"1"_qs}));
        QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), 10000);
        // The source reports how its drag ended. A refused drag ends as "ignored" even though the
        // button was released over the window.
        QCOMPARE(source.readLine().trimmed(), accepted ? QByteArray("dropped copy") : QByteArray("dropped ignored"));
        QTRY_COMPARE(screen->dropVerdict(), McpScreen::NoVerdict);
        QCOMPARE(screen->dragDepth(), 0);
        QTRY_VERIFY(!shown(view, u"mcpDropOverlay"_qs));
        if (accepted) {
            QTRY_VERIFY(shown(view, u"mcpConfirmInstall"_qs));
            // The pending import keeps the file's own name beside the id made from it:
            // dragged-tools.json becomes dragged_tools, while the server inside is called
            // "dragged".
            QCOMPARE(screen->pending().value(u"fileName"_qs).toString(), names.first());
            QCOMPARE(screen->pending().value(u"packageId"_qs).toString(), u"dragged_tools"_qs);
            click(view, find(view, u"mcpConfirmCancel"_qs));
            QTRY_VERIFY(!screen->confirming());
        } else {
            // A polled check for something that must not happen would pass at the first look, so
            // this gives a wrong confirmation time to appear before asking.
            QTest::qWait(300);
            QVERIFY(!screen->confirming());
            QCOMPARE(screen->errorKey(), QString());
        }
        // Holds for all rows: neither a refused drop nor a cancelled confirmation may start the
        // job.
        QCOMPARE(overlay.page->tools()->job()->phase(), McpInstallJob::Idle);
    }

    // A file dragged from another program onto the create dialog's icon box: a picture becomes
    // the icon; anything else is marked refused while it hovers and, dropped, sets the icon's
    // error and leaves the icon as it was. The MCP view under the dialog is left out of it.
    void aFileDraggedOntoTheIconBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a picture") << "logo.png" << true;
        QTest::newRow("notes") << "notes.txt" << false;
    }

    // Uses the same drag as the test above, aimed at an item inside the dialog. Two objects could
    // react to it, the form and the MCP screen beneath, so both are examined at the end.
    void aFileDraggedOntoTheIconBox()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        McpScreen *screen = objectIn<McpScreen>(view);
        QVERIFY(screen);
        click(view, find(view, u"mcpCreate"_qs));
        QTRY_VERIFY(shown(view, u"mcpIconBox"_qs));
        McpCreateForm *form = nullptr;
        // The assignment sits inside the polled expression, so the search is repeated until the
        // form exists and form keeps the last result.
        QTRY_VERIFY((form = objectIn<McpCreateForm>(view)) != nullptr);
        McpCreateInput *input = overlay.page->tools()->createInput();

        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        if (accepted) {
            // Twice as wide as it is high on purpose: the icon is expected at 256 by 256 further
            // down, which a picture that was square already would not prove as well.
            QImage picture(300, 150, QImage::Format_RGB32);
            picture.fill(QColor(0x3d, 0xdc, 0x97));
            QVERIFY(picture.save(file));
        } else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("not a picture");
        }
        TestProcess source;
        source.start(QStringLiteral(ZORV_BINARY_DIR "/tests/zorv-drag-source"), {u"1700"_qs, u"60"_qs, file});
        QVERIFY(source.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), 10000);
        QCOMPARE(source.readLine().trimmed(), QByteArray("ready"));

        QQuickItem *box = find(view, u"mcpIconBox"_qs);
        const QPoint from(1780, 140);
        // From the box's centre to the window and then to the screen; stopping at window
        // coordinates would miss the box whenever the window is not at the screen's origin.
        const QPoint to = view.mapToGlobal(box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
        QVERIFY(pointer(at(from) << u"mousedown"_qs << u"1"_qs));
        for (int step = 1; step <= 8; ++step) {
            QVERIFY(pointer(at(from + (to - from) * step / 8)));
            QTest::qWait(50);
        }
        // The form's verdict uses the same values as McpScreen's, compared here as plain integers.
        QTRY_COMPARE(form->iconVerdict(), accepted ? int(McpScreen::Accept) : int(McpScreen::Reject));
        QTest::qWait(200);
        keep(view, accepted ? u"mcp-icon-drop"_qs : u"mcp-icon-drop-refused"_qs);
        QVERIFY(pointer({u"mouseup"_qs, u"1"_qs}));
        QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), 10000);
        // Both rows expect "copy", unlike the drop on the MCP view: the box takes the refused file
        // too, as it has to receive the drop to be able to set the error.
        QCOMPARE(source.readLine().trimmed(), QByteArray("dropped copy"));
        QTRY_COMPARE(form->iconVerdict(), int(McpScreen::NoVerdict));
        if (accepted) {
            // The icon arrives some time after the drop, as a data URL. It is decoded back to an
            // image so that the size checked is that of the stored picture.
            QTRY_VERIFY_WITH_TIMEOUT(!input->icon().isEmpty(), 10000);
            const auto icon = icons::decodeDataUrl(input->icon());
            QVERIFY(icon);
            QCOMPARE(QImage::fromData(icon->bytes).size(), QSize(256, 256));
            QVERIFY(!form->iconError());
        } else {
            QTRY_VERIFY(form->iconError());
            QCOMPARE(input->icon(), QString());
            QTest::qWait(200);
            keep(view, u"mcp-icon-error"_qs);
        }
        QCOMPARE(screen->dropVerdict(), McpScreen::NoVerdict);
        QCOMPARE(screen->dragDepth(), 0);
        // Would be true if the screen beneath had taken the drop as an import as well.
        QVERIFY(!screen->confirming());
    }

    // The workshop's picture follows the pointer and the keyboard, and goes when both leave
    // the options.
    void theWorkshopPictureFollowsPointerAndFocus()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        QTRY_VERIFY(shown(view, u"workshopScreen"_qs));
        QQuickItem *workshop = find(view, u"workshopScreen"_qs);
        // Reads the property at each call, so the polled comparisons below see the current value.
        const auto picture = [&] { return workshop->property("shown").toString(); };
        QQuickItem *plugins = find(view, u"workshopOption_plugins"_qs);
        QQuickItem *mcp = find(view, u"workshopOption_mcp"_qs);
        plugins->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(picture(), u"plugins"_qs);
        mcp->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(picture(), u"mcp"_qs);
        // The back button can take the focus but is not an option, so the picture goes. Leaving
        // the focus there also means that the pointer alone decides the picture in the steps that
        // follow.
        find(view, u"workshopBack"_qs)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(picture(), QString());
        QTest::mouseMove(&view, plugins->mapToScene(QPointF(plugins->width() / 2, plugins->height() / 2)).toPoint());
        QTRY_COMPARE(picture(), u"plugins"_qs);
        QTest::mouseMove(&view, QPoint(view.width() - 20, view.height() - 20));
        QTRY_COMPARE(picture(), QString());
    }

    // Drives a job into Error and then checks the places that report it: the console, the finish
    // button in two languages, and the banner on the MCP view.
    void aFailedInstallSaysWhere()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        McpScreen *screen = objectIn<McpScreen>(view);
        QVERIFY(screen);
        // The stand-in refuses servers whose name asks it to fail their set-up.
        screen->importText(R"({"mcpServers": {"fail-setup": {"command": "false"}}})", u"broken.json"_qs);
        QTRY_VERIFY(shown(view, u"mcpConfirmInstall"_qs));
        click(view, find(view, u"mcpConfirmInstall"_qs));
        McpInstallJob *job = overlay.page->tools()->job();
        QTRY_COMPARE_WITH_TIMEOUT(job->phase(), McpInstallJob::Error, 15000);
        // The phase itself now reads Error, so the step that went wrong is kept apart in
        // failedPhase.
        QCOMPARE(job->failedPhase(), McpInstallJob::Initializing);
        QTRY_VERIFY(shown(view, u"mcpInstallFinish"_qs));
        QTest::qWait(600);
        keep(view, u"mcp-install-failed"_qs);
        // The error must be the very last line of the console, marked with "!! " and closed by a
        // newline; output logged after it would break this.
        QVERIFY(job->log()->text().endsWith(u"!! "_qs + job->error() + u'\n'));
        QCOMPARE(find(view, u"mcpInstallFinish"_qs)->property("label").toString(), u"Volver"_qs);
        // The language changes while the failed job is on screen: the same button must take its
        // new label without the view being opened again.
        overlay.page->i18n()->setLocale(u"en"_qs);
        QTRY_COMPARE(find(view, u"mcpInstallFinish"_qs)->property("label").toString(), u"Back"_qs);
        keep(view, u"mcp-install-failed-english"_qs);
        // The MCP view's banner tells the failure by the job's name.
        navigation->back();
        QTRY_VERIFY(shown(view, u"mcpJobText"_qs));
        // "Broken" comes from broken.json, not from the server key fail-setup.
        QCOMPARE(find(view, u"mcpJobText"_qs)->property("text").toString(), u"Installing “Broken” failed."_qs);
        keep(view, u"mcp-failed-banner-english"_qs);
        // The banner is reached with Tab and opened with Enter, as with the pointer.
        QQuickItem *banner = find(view, u"mcpJobBanner"_qs);
        QVERIFY(banner);
        // Stops as soon as the banner has the focus. The limit of 60 keeps a banner that Tab
        // cannot reach from looping for ever; the check after the loop then fails the test.
        for (int i = 0; i < 60 && !banner->hasActiveFocus(); ++i)
            QTest::keyClick(&view, Qt::Key_Tab);
        QVERIFY(banner->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        // Going back left the failed job in place, unlike the finish button, which resets it, so
        // the banner still has an install to open.
        QTRY_VERIFY(shown(view, u"mcpInstallView"_qs));
    }

    void aCutSetUpFailsAndEscapesAreCleaned()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        McpScreen *screen = objectIn<McpScreen>(view);
        QVERIFY(screen);
        McpInstallJob *job = overlay.page->tools()->job();

        // A body that stops short of its length after the 200 is a failed set-up.
        screen->importText(R"({"mcpServers": {"cut-setup": {"command": "npx"}}})", u"cut.json"_qs);
        // Confirms by a direct call, straight after importText, so the import has to be pending by
        // the time that call returns.
        QVERIFY(screen->confirmImport());
        QTRY_COMPARE_WITH_TIMEOUT(job->phase(), McpInstallJob::Error, 15000);
        QCOMPARE(job->failedPhase(), McpInstallJob::Initializing);
        QTRY_VERIFY(shown(view, u"mcpInstallFinish"_qs));
        // Its "Back" resets the job and opens the editor; the MCP view is made afresh after.
        click(view, find(view, u"mcpInstallFinish"_qs));
        QTRY_COMPARE(navigation->view(), Navigation::AgentEditor);
        // The reset matters for the second half: with the job back at Idle, the Done awaited there
        // can only come from the second install.
        QCOMPARE(job->phase(), McpInstallJob::Idle);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        screen = objectIn<McpScreen>(view);
        QVERIFY(screen);

        // Every kind of terminal sequence, none of which reaches the console.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/_standin/mcp-setup"_qs.arg(overlay.standin.services().tools.port())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_qs);
        QNetworkReply *reply = network.post(request, R"({"lines": 60, "escapes": true, "piece_ms": 5, "lines_per_piece": 7})");
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
        screen->importText(R"({"mcpServers": {"colourful": {"command": "npx"}}})", u"colourful.json"_qs);
        QVERIFY(screen->confirmImport());
        QTRY_COMPARE_WITH_TIMEOUT(job->phase(), McpInstallJob::Done, 15000);
        const QString log = job->log()->text();
        QVERIFY(!log.contains(QChar(0x1b)));
        // Carriage returns and bells must be gone as well as escapes, while the words around them
        // stay: the two progress texts end up on lines of their own.
        QVERIFY(!log.contains(u'\r'));
        QVERIFY(!log.contains(QChar(0x07)));
        QVERIFY(log.contains(u"progress 10%\nprogress 100%\n"_qs));
        QVERIFY(log.contains(u"see the docs for line 2\n"_qs));
        // These characters take two, three and four bytes in UTF-8, so the text is intact only if
        // decoding copes with characters longer than a byte.
        QVERIFY(log.contains(u"with ñ, € and 😀"_qs));
    }

    void writeOneWithAGeneratedIcon()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        navigation->navigate(Navigation::Mcp);
        QTRY_VERIFY(shown(view, u"mcpView"_qs));
        click(view, find(view, u"mcpCreate"_qs));
        QTRY_VERIFY(shown(view, u"mcpCreateSubmit"_qs));
        McpCreateInput *input = overlay.page->tools()->createInput();
        // Tests how a written name becomes an id: the accent is dropped, the capitals are lowered
        // and the space turns into an underscore, giving busqueda_web.
        input->setName(u"Búsqueda Web"_qs);
        input->setDescription(u"Busca en la web y resume lo que encuentra."_qs);
        // Only the servers themselves go here, without the "mcpServers" wrapper that the imported
        // files carry.
        input->setServers(u"{\"web\": {\"command\": \"uvx\", \"args\": [\"web-mcp\"]}}"_qs);
        input->setAdvancedOpen(true);
        input->addCategory(u"web"_qs);
        keep(view, u"mcp-create"_qs);
        click(view, find(view, u"mcpIconGenerate"_qs));
        QTRY_VERIFY(shown(view, u"mcpIconGenerateStart"_qs));
        // The button is shown before it can be used, so being visible is not enough: the click has
        // to wait for its active property.
        QTRY_VERIFY_WITH_TIMEOUT(find(view, u"mcpIconGenerateStart"_qs)->property("active").toBool(), 10000);
        keep(view, u"mcp-icon-generator"_qs);
        click(view, find(view, u"mcpIconGenerateStart"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!input->icon().isEmpty(), 20000);
        QVERIFY(input->icon().startsWith(u"data:image/"_qs));
        // The generator must close by itself once the icon is set; the submit button is clicked
        // next.
        QTRY_VERIFY(!shown(view, u"mcpIconGenerateStart"_qs));
        keep(view, u"mcp-create-with-icon"_qs);
        click(view, find(view, u"mcpCreateSubmit"_qs));
        QTRY_VERIFY(shown(view, u"mcpInstallView"_qs));
        McpInstallJob *job = overlay.page->tools()->job();
        QTRY_COMPARE_WITH_TIMEOUT(job->phase(), McpInstallJob::Done, 15000);
        QCOMPARE(job->mcpId(), u"busqueda_web"_qs);
        QCOMPARE(input->name(), QString()); // its own job is done: the input starts over
        QTRY_VERIFY(overlay.page->customize()->agents()->packages()->find(u"busqueda_web"_qs));
        const QVariantMap record = overlay.page->customize()->agents()->packages()->get(u"busqueda_web"_qs);
        // Reads the icon from the catalogue's record, which proves that it travelled with the
        // install and did not just sit in the form.
        QVERIFY(record.value(u"icon_url"_qs).toString().startsWith(u"data:image/"_qs));
    }

    void installAndRemoveAPlugin()
    {
        SignedInOverlay overlay;
        QVERIFY(overlay.open());
        QQuickView &view = overlay.view;
        Navigation *navigation = overlay.page->navigation();
        navigation->navigate(Navigation::AgentEditor);
        navigation->navigate(Navigation::Workshop);
        QTRY_VERIFY(shown(view, u"workshopScreen"_qs));
        click(view, find(view, u"workshopOption_plugins"_qs));
        QTRY_VERIFY(shown(view, u"pluginsView"_qs));
        PluginMarket *market = objectIn<PluginMarket>(view);
        QVERIFY(market);
        QTRY_COMPARE(market->status(), PluginMarket::Ready);
        QTRY_VERIFY(shown(view, u"pluginTile_weather"_qs));
        keep(view, u"plugins"_qs);
        click(view, find(view, u"pluginTile_weather"_qs));
        QTRY_COMPARE(market->focusedId(), u"weather"_qs);
        click(view, find(view, u"pluginInstall"_qs));
        // An empty busyId means that no action is running. The error and the installed flag are
        // then read without polling, so they have to be up to date by that moment.
        QTRY_COMPARE_WITH_TIMEOUT(market->busyId(), QString(), 10000);
        QCOMPARE(market->actionError(), QString());
        QVERIFY(market->focused().value(u"installed"_qs).toBool());
        // The agent's loadout is refreshed separately from the market, hence the polling. It waits
        // for any entry; the loop then looks for the plugin itself.
        QTRY_VERIFY(overlay.page->customize()->agents()->loadoutOf(u"zorv"_qs).size() > 0);
        bool enabled = false;
        for (const QVariant &entry : overlay.page->customize()->agents()->loadoutOf(u"zorv"_qs))
            enabled = enabled || entry.toMap().value(u"id"_qs).toString() == u"weather";
        QVERIFY(enabled);
        keep(view, u"plugins-installed"_qs);
        QTRY_VERIFY(shown(view, u"pluginUninstall"_qs));
        click(view, find(view, u"pluginUninstall"_qs));
        QTRY_VERIFY(shown(view, u"pluginUninstallConfirm"_qs));
        click(view, find(view, u"pluginUninstallConfirm"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(market->busyId(), QString(), 10000);
        QVERIFY(!market->focused().value(u"installed"_qs).toBool());
        // Searching by a category finds what carries it.
        click(view, find(view, u"pluginsSearch"_qs));
        type(view, u"travel"_qs);
        QTRY_COMPARE(market->search(), u"travel"_qs);
        // A lower bound and not an exact count, so more plugins in that category do not break the
        // test.
        QVERIFY(market->matchCount() >= 1);
        keep(view, u"plugins-search"_qs);
        // With the plugin removed, the button offers to install again; the label is then checked
        // in both languages on the same item.
        QCOMPARE(find(view, u"pluginInstall"_qs)->property("label").toString(), u"Instalar"_qs);
        overlay.page->i18n()->setLocale(u"en"_qs);
        QTRY_COMPARE(find(view, u"pluginInstall"_qs)->property("label").toString(), u"Install"_qs);
        keep(view, u"plugins-english"_qs);
    }
};

// Expands to the main function, which calls initMain and then runs the slots. The moc file is
// included after it because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(ToolsEndToEndTest)
#include "tst_tools_e2e.moc"
