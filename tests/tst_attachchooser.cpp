// The composer's attach chooser where the platform offers none of its own (a bare X server): our
// folder list, its selection and keys, and the real composer taking the chosen images.
#include "agentserviceclient.h"
#include "agentsprovider.h"
#include "attachmentsmodel.h"
#include "authprovider.h"
#include "catalogue.h"
#include "composer.h"
#include "customizesession.h"
#include "englishtexts.h"
#include "imagefoldermodel.h"
#include "localids.h"
#include "pagemodules.h"
#include "preferences.h"
#include "rawhttpserver.h"
#include "scriptedservice.h"
#include "translator.h"
#include "viewdriver.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

// A folder: a subfolder, three images whose names sort by number and not by case, a text file
// and a hidden picture.
struct PictureFolder {
    // Removes the folder with everything in it when the PictureFolder goes, so it has to outlive
    // any model listing it.
    QTemporaryDir dir;

    PictureFolder()
    {
        // Made before the pictures, as saving an image does not create the folder it goes into.
        QDir(dir.path()).mkdir(QStringLiteral("folder A"));
        // Plain character order would give IMG3, img10, img2; the expected order is img2, IMG3,
        // img10, so both the numbers and the case are tested.
        picture(QStringLiteral("img10.png"), Qt::red);
        picture(QStringLiteral("img2.png"), Qt::green);
        picture(QStringLiteral("IMG3.jpg"), Qt::blue);
        // Matches *.png, so it can be missing from a listing only because it is hidden.
        picture(QStringLiteral(".hidden.png"), Qt::white);
        picture(QStringLiteral("folder A/inside.png"), Qt::yellow);
        QFile notes(dir.filePath(QStringLiteral("notes.txt")));
        notes.open(QIODevice::WriteOnly);
        notes.write("not a picture");
    }
    void picture(const QString &name, Qt::GlobalColor color) const
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        image.save(dir.filePath(name));
    }
    QString path(const QString &name = {}) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
};

const QStringList imageFilters{QStringLiteral("Images (*.png *.jpg *.jpeg)")};

QStringList names(const QList<QUrl> &files)
{
    QStringList list;
    for (const QUrl &file : files)
        list << QFileInfo(file.toLocalFile()).fileName();
    return list;
}

bool listed(ImageFolderModel &model, const QString &folder)
{
    // The listing runs on after setFolder() returns. Waiting for loading() to fall works only if
    // setFolder() has raised it by then. The result is false when the folder is not listed within
    // 5 seconds, stretched by timeScale().
    model.setFolder(folder);
    return QTest::qWaitFor([&] { return !model.loading(); }, 5000 * timeScale());
}

// A signed-in agents domain for the agent select beside the send button.
QByteArray ok(const QByteArray &body)
{
    return RawHttpServer::response(200, "OK", body);
}

struct Agents {
    Agents()
        : service({{"GET /agents/", ok(R"({"zorv": {"agent_id": "zorv", "frontend_info": {"display_name": "Zorv"},
                                                "state": {"available": true, "error_description": null},
                                                "config": {"model": "m"}}})")},
                   {"GET /agents/models", ok("{}")},
                   {"GET /agents/tools", ok("{}")},
                   {"GET /agents/packages", ok("{}")}}),
          client(service.url(), &network), preferences(nullptr), auth(&client, &preferences),
          session(&client, &preferences, &texts, &auth)
    {
        // Only starts the loading. The wait is in ready(), which returns a bool, so the test
        // function itself can fail on it with QVERIFY.
        session.agents()->setAuthenticated(true);
    }
    bool ready()
    {
        return QTest::qWaitFor([this] { return session.agents()->agents()->status() == Catalogue::Ready; }, 5000);
    }
    // The declared order matters: the service comes first because the client asks for its address,
    // and the session last, so it is destroyed before what it points to.
    ScriptedService service;
    QNetworkAccessManager network;
    AgentServiceClient client;
    Preferences preferences;
    EnglishTexts texts;
    AuthProvider auth;
    CustomizeSession session;
};

// A visible text item under `root` that reads exactly `text`.
bool showsText(QQuickItem *root, const QString &text)
{
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        // A hidden item is dropped before its children are queued, so text inside a closed popup
        // does not count. isVisible() already takes the parents into account.
        if (!item->isVisible())
            continue;
        // The class is named as a string because QQuickText is private to Qt Quick.
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return true;
        queue += item->childItems();
    }
    return false;
}

QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class AttachChooserTest : public QObject {
    Q_OBJECT
public:
    // A desktop session's theme would bring its own file chooser; these tests are about ours.
    static void initMain() { qputenv("QT_QPA_PLATFORMTHEME", "generic"); }

private slots:
    void initTestCase()
    {
        registerPageModules();
        // A failure in initTestCase() ends the run before any test, so nothing below runs against
        // a platform's own chooser.
        QVERIFY(!systemFileChooserAvailable());
    }

    // --- The folder and its selection ---

    void filters_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("a described filter") << QStringList{"Images (*.png *.jpg)"} << QStringList{"*.png", "*.jpg"};
        // Doubled spaces and repeated patterns disappear; the first place of each pattern is kept.
        QTest::newRow("bare patterns") << QStringList{"*.bmp  *.gif *.bmp"} << QStringList{"*.bmp", "*.gif"};
        QTest::newRow("several filters") << QStringList{"Pictures (*.png)", "*.webp"} << QStringList{"*.png", "*.webp"};
    }
    void filters()
    {
        QFETCH(QStringList, filters);
        QTEST(filterPatterns(filters), "patterns");
    }

    void listing()
    {
        PictureFolder folder;
        const QList<FolderEntry> entries = listImageFolder(folder.path(), filterPatterns(imageFilters));
        QStringList shown;
        // Folders get a slash, so the comparison also checks what kind each entry has. They come
        // first, then the images as 2, 3, 10.
        for (const FolderEntry &entry : entries)
            shown << (entry.folder ? entry.name + u'/' : entry.name);
        QCOMPARE(shown, (QStringList{"folder A/", "img2.png", "IMG3.jpg", "img10.png"}));
    }

    // Rows: 0 "folder A", 1 img2.png, 2 IMG3.jpg, 3 img10.png. Each action is "press ROW [ctrl|shift]",
    // "key NAME [ctrl|shift]" or "type LETTER".
    void selection_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("current");
        QTest::newRow("nothing done") << QStringList{} << QStringList{} << "folder A";
        QTest::newRow("a click selects that image alone")
            << QStringList{"press 1", "press 2"} << QStringList{"IMG3.jpg"} << "IMG3.jpg";
        // The selection goes {1}, {1, 2}, {1, 2, 3}, {1, 3}. The last press unselects row 2 but
        // still makes it current.
        QTest::newRow("Ctrl+click adds and takes away")
            << QStringList{"press 1", "press 2 ctrl", "press 3 ctrl", "press 2 ctrl"}
            << QStringList{"img2.png", "img10.png"} << "IMG3.jpg";
        QTest::newRow("Shift+click takes the range")
            << QStringList{"press 1", "press 3 shift"} << QStringList{"img2.png", "IMG3.jpg", "img10.png"}
            << "img10.png";
        // The range starts at the row pressed before, 0, and covers 0 to 2; row 0 is a folder and
        // is passed over.
        QTest::newRow("a folder in a range stays unselected")
            << QStringList{"press 0", "press 2 shift"} << QStringList{"img2.png", "IMG3.jpg"} << "IMG3.jpg";
        QTest::newRow("a click on a folder clears the selection")
            << QStringList{"press 1", "press 2 ctrl", "press 0"} << QStringList{} << "folder A";
        // The moves go from row 0 to 1, then by 2 to 3. Moving leaves the selection alone, so
        // Space on row 3 adds to row 1.
        QTest::newRow("the arrows move, Space selects")
            << QStringList{"key Down", "key Space", "key Down", "key Down", "key Space"}
            << QStringList{"img2.png", "img10.png"} << "img10.png";
        QTest::newRow("Space again unselects") << QStringList{"key Down", "key Space", "key Space"} << QStringList{}
                                               << "img2.png";
        // The range is anchored at row 1, where the last move without Shift ended, and grows to
        // 1-2 and then 1-3.
        QTest::newRow("Shift and the arrows select the range")
            << QStringList{"key Down", "key Down shift", "key Down shift"}
            << QStringList{"img2.png", "IMG3.jpg", "img10.png"} << "img10.png";
        // Up at row 0 stays, End goes to 3, Down stays there, and a page up covers at least the
        // three rows left, so it stops at 0.
        QTest::newRow("the current row stops at the ends")
            << QStringList{"key Up", "key End", "key Down", "key PageUp"} << QStringList{} << "folder A";
        QTest::newRow("Ctrl+A selects every image") << QStringList{"key A ctrl"}
                                                    << QStringList{"img2.png", "IMG3.jpg", "img10.png"} << "folder A";
        // The search starts behind the current row, ignores case and wraps: i finds row 1, i again
        // IMG3.jpg at row 2, and f comes round to row 0.
        QTest::newRow("a letter moves to the next entry with it")
            << QStringList{"type i", "type i", "type f"} << QStringList{} << "folder A";
        QTest::newRow("a letter with no entry stays") << QStringList{"key Down", "type z"} << QStringList{}
                                                      << "img2.png";
    }
    void selection()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, selected);
        QFETCH(QString, current);
        PictureFolder folder;
        ImageFolderModel model;
        // Checks the model's signals and indexes while it is used and reports a violation as a
        // failure of the running test. Declared after the model, so it goes first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setNameFilters(imageFilters);
        QVERIFY(listed(model, folder.path()));
        QCOMPARE(model.count(), 4);
        static const QHash<QString, int> keys{{"Down", Qt::Key_Down}, {"Up", Qt::Key_Up},     {"Space", Qt::Key_Space},
                                              {"End", Qt::Key_End},   {"PageUp", Qt::Key_PageUp}, {"A", Qt::Key_A}};
        for (const QString &action : actions) {
            const QStringList words = action.split(u' ');
            const int modifiers = words.contains(u"ctrl"_qs)    ? int(Qt::ControlModifier)
                                  : words.contains(u"shift"_qs) ? int(Qt::ShiftModifier)
                                                                : 0;
            if (words[0] == u"press")
                model.press(words[1].toInt(), modifiers);
            else if (words[0] == u"key")
                QVERIFY(model.handleKey(keys.value(words[1]), modifiers, words[1] == u"Space" ? u" "_qs : QString()));
            else
                QVERIFY(model.handleKey(Qt::Key_unknown, 0, words[1]));
        }
        QCOMPARE(names(model.selectedFiles()), selected);
        QCOMPARE(model.selectedCount(), selected.size());
        QVERIFY(model.currentRow() >= 0);
        QCOMPARE(model.entries()[model.currentRow()].name, current);
        // What the view is told through SelectedRole has to agree with selectedFiles() row by row,
        // and the folder's row has to say false.
        for (int row = 0; row < model.count(); ++row) {
            const QModelIndex at = model.index(row);
            QCOMPARE(model.data(at, ImageFolderModel::SelectedRole).toBool(),
                     selected.contains(model.data(at, ImageFolderModel::NameRole).toString()));
        }
    }

    // Enter and the double click: a folder opens, images are chosen; Backspace goes back up with
    // the folder left behind current; a choice clears the selection.
    void chooseAndMove()
    {
        PictureFolder folder;
        ImageFolderModel model;
        model.setNameFilters(imageFilters);
        QVERIFY(listed(model, folder.path()));
        QSignalSpy chosen(&model, &ImageFolderModel::chosen);

        // Nothing selected, a folder current: Enter opens it.
        QVERIFY(!model.canChoose());
        QVERIFY(model.handleKey(Qt::Key_Return, 0));
        // handleKey() returns before the new folder is listed, so the entries can be read only
        // after loading has ended.
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.folderName(), QStringLiteral("folder A"));
        QCOMPARE(model.count(), 1);
        QVERIFY(chosen.isEmpty());
        // The current image alone, when nothing is selected.
        QVERIFY(model.canChoose());
        QVERIFY(model.handleKey(Qt::Key_Enter, 0));
        QCOMPARE(chosen.size(), 1);
        // takeFirst() empties the spy again, so each later check reads the choice just made.
        QCOMPARE(names(chosen.takeFirst().at(0).value<QList<QUrl>>()), QStringList{"inside.png"});

        QVERIFY(model.handleKey(Qt::Key_Backspace, 0));
        QTRY_VERIFY(!model.loading());
        QCOMPARE(QDir(model.folder()), QDir(folder.path()));
        QCOMPARE(model.entries()[model.currentRow()].name, QStringLiteral("folder A"));

        // The selection in list order, then the selection is gone.
        model.press(3);
        // Row 3 was selected before row 1, but the files come out in list order.
        model.press(1, Qt::ControlModifier);
        QVERIFY(model.choose());
        QCOMPARE(names(chosen.takeFirst().at(0).value<QList<QUrl>>()), (QStringList{"img2.png", "img10.png"}));
        QCOMPARE(model.selectedCount(), 0);
        // A double click on an image takes it with the others selected.
        model.press(2);
        model.press(3, Qt::ControlModifier);
        // Rows 2 and 3 are selected and row 1 is activated without being selected first: it joins
        // them and all three are chosen.
        model.activate(1);
        QCOMPARE(names(chosen.takeFirst().at(0).value<QList<QUrl>>()),
                 (QStringList{"img2.png", "IMG3.jpg", "img10.png"}));
        // Alt+Up goes up as well; at the root there is nowhere to go.
        QVERIFY(model.handleKey(Qt::Key_Up, Qt::AltModifier));
        QTRY_VERIFY(!model.loading());
        QCOMPARE(QDir(model.folder()), QDir(QFileInfo(folder.path()).absolutePath()));
        QVERIFY(listed(model, QDir::rootPath()));
        QVERIFY(!model.canGoUp());
    }

    void unreadableFolder()
    {
        PictureFolder folder;
        ImageFolderModel model;
        // This folder does not exist. The listing has to end all the same, with no entries and the
        // unreadable mark set.
        QVERIFY(listed(model, folder.path(QStringLiteral("gone"))));
        QVERIFY(model.unreadable());
        QCOMPARE(model.count(), 0);
        QVERIFY(!model.choose());
        QVERIFY(listed(model, folder.path()));
        QVERIFY(!model.unreadable());
    }

    // Only the last folder asked for is shown, whatever order the listings finish in.
    void lastFolderWins()
    {
        PictureFolder folder;
        ImageFolderModel model;
        model.setNameFilters(imageFilters);
        // The event loop does not run between the two calls, so the second request comes while the
        // first listing is still open.
        model.setFolder(QDir::rootPath());
        model.setFolder(folder.path(QStringLiteral("folder A")));
        QTRY_VERIFY(!model.loading());
        // Time for a late listing of the root to arrive; if it were taken, it would replace the
        // one entry expected.
        QTest::qWait(100);
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.entries()[0].name, QStringLiteral("inside.png"));
    }

    // --- The chooser on screen, with the real composer ---

    void attachTwoThenOpenAgain()
    {
        PictureFolder folder;
        Agents agents;
        QVERIFY(agents.ready());
        LocalIds ids;
        Composer composer(&ids);
        composer.setOnline(true);
        composer.setChatReady(true);
        QQuickView window;
        // The texts and the import path have to be in the engine, and the initial properties set,
        // before setSource() creates the root object.
        Translator::provide(window.engine(), &agents.texts);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setInitialProperties({{"composer", QVariant::fromValue(&composer)},
                                     {"customize", QVariant::fromValue(&agents.session)}});
        window.setColor(QColor(QStringLiteral("#050505")));
        // Room above the composer for the chooser, which stands over the whole window.
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(900, 700);
        // From here on any warning with at least one character fails the test, so binding errors
        // in the QML do not pass unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/ComposerView.qml")));
        QVERIFY2(window.rootObject(),
                 qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        click(window, find(window, QStringLiteral("composerAttach")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("imageChooser")), 5000 * timeScale());
        // The list and its model are looked up once and used through all three openings, so the
        // chooser has to keep them while it is hidden.
        auto *list = find(window, QStringLiteral("chooserList"));
        QVERIFY(list);
        auto *model = list->property("model").value<ImageFolderModel *>();
        QVERIFY(model);
        QTRY_VERIFY(list->hasActiveFocus());
        QVERIFY(listed(*model, folder.path()));
        QTRY_COMPARE(findAll(list, QStringLiteral("chooserEntry")).size(), 4);
        if (const QByteArray shots = qgetenv("ZORV_SCREENSHOT_DIR"); !shots.isEmpty())
            window.grabWindow().save(QString::fromLocal8Bit(shots) + "/attach-chooser.png");

        // Two images with the mouse: a click, then a Ctrl+click.
        const auto row = [&](const QString &name) -> QQuickItem * {
            // Entries are found by name, not by position. The lambda's return type is written out
            // because its returns differ: an item pointer and nullptr.
            for (QQuickItem *entry : findAll(list, QStringLiteral("chooserEntry"))) {
                if (entry->property("name").toString() == name)
                    return entry;
            }
            return nullptr;
        };
        QVERIFY(row(u"IMG3.jpg"_qs) && row(u"img10.png"_qs));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre(row(u"IMG3.jpg"_qs)));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::ControlModifier, centre(row(u"img10.png"_qs)));
        QTRY_COMPARE(model->selectedCount(), 2);
        QTRY_VERIFY(showsText(window.contentItem(), u"2 images selected"_qs));
        click(window, find(window, QStringLiteral("chooserAttach")));
        // Images are taken in after the chooser's click has been handled, so the count is polled,
        // for up to 10 seconds before scaling.
        QTRY_COMPARE_WITH_TIMEOUT(composer.attachments()->count(), 2, 10000 * timeScale());
        QTRY_VERIFY(!shown(window, QStringLiteral("imageChooser")));
        QCOMPARE(composer.attachments()->attachments()[0].name, QStringLiteral("IMG3.jpg"));
        // The PNG is attached under a .jpg name, while IMG3.jpg keeps its name and its case. The
        // order is that of the list.
        QCOMPARE(composer.attachments()->attachments()[1].name, QStringLiteral("img10.jpg"));

        // Again, with the keys only: into the folder, back up, down to an image, Space, Enter.
        click(window, find(window, QStringLiteral("composerAttach")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("imageChooser")), 5000 * timeScale());
        QTRY_VERIFY(list->hasActiveFocus());
        QTRY_VERIFY(!model->loading());
        // The chooser comes back to the folder used last, with nothing selected.
        QCOMPARE(QDir(model->folder()), QDir(folder.path()));
        QCOMPARE(model->selectedCount(), 0);
        // Return opens folder A, so the current row is back at 0, though the last click was on row
        // 3.
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_COMPARE(model->folderName(), QStringLiteral("folder A"));
        QTRY_VERIFY(!model->loading());
        QTest::keyClick(&window, Qt::Key_Backspace);
        // The count tells the two folders apart: folder A has 1 entry, its parent 4.
        QTRY_VERIFY(!model->loading() && model->count() == 4);
        // Going up leaves folder A current at row 0, so one Down reaches img2.png at row 1.
        QTest::keyClick(&window, Qt::Key_Down);
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(model->selectedCount(), 1);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(composer.attachments()->count(), 3, 10000 * timeScale());
        QCOMPARE(composer.attachments()->attachments()[2].name, QStringLiteral("img2.jpg"));
        QTRY_VERIFY(!shown(window, QStringLiteral("imageChooser")));

        // A third time, and Escape leaves without adding anything.
        click(window, find(window, QStringLiteral("composerAttach")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("imageChooser")), 5000 * timeScale());
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(window, QStringLiteral("imageChooser")));
        // Attaching is not immediate, so a late addition gets time to show itself before the count
        // is checked.
        QTest::qWait(200);
        QCOMPARE(composer.attachments()->count(), 3);
    }

};

// QTEST_MAIN calls initMain() before it creates the application, so the theme variable is set in
// time to be read.
QTEST_MAIN(AttachChooserTest)
#include "tst_attachchooser.moc"
