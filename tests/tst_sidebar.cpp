// The sidebar and the thread's branch controls as the user meets them: the version navigator's
// ends, the message editor's keys and buttons, and, against the stand-in services with a seeded
// history, the history list (rows that are made only in sight, the temporary chat, the delete box
// beside its button that toggles, moves and closes), the links to the other screens and the
// tutorial's dimming.
#include "conversationsession.h"
#include "englishtexts.h"
#include "conversationsprovider.h"
#include "historymodel.h"
#include "navigation.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "translator.h"
#include "updatesprovider.h"
#include "viewdriver.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void hover(QQuickView &view, QQuickItem *item)
{
    QTest::mouseMove(&view, sceneRect(item).center().toPoint());
}

// A component of the conversation module alone in an offscreen window.
struct Piece {
    Piece(const char *file, const QVariantMap &properties)
    {
        Translator::provide(view.engine(), &texts);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(600, 400);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Conversation/") + QLatin1String(file)));
        if (!view.rootObject())
            qWarning() << view.errors();
        view.show();
    }
    QQuickItem *root() const { return view.rootObject(); }
    QQuickItem *item(const char *name) { return find(view, QLatin1String(name)); }

    EnglishTexts texts;
    QQuickView view;
};

// The overlay page signed in to the stand-in, with the sidebar shown.
struct SignedInOverlay {
    explicit SignedInOverlay(const StandInSession &standin)
    {
        view.resize(1280, 800);
        page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        view.show();
    }
    bool ready(int expectedRows, int scale)
    {
        return page && QTest::qWaitForWindowExposed(&view)
            && QTest::qWaitFor([&] { return !chats()->activeChatId().isEmpty() && chats()->connected()
                                            && history()->count() >= expectedRows && listed(chats()->activeChatId())
                                            && !rows().isEmpty(); },
                               20000 * scale)
            && settled(scale);
    }
    // The sign-in's own reloads and clean-up are over: the list stands still for a second.
    bool settled(int scale)
    {
        QSignalSpy changes(chats(), &ConversationsProvider::historyChanged);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 * scale) {
            changes.clear();
            QTest::qWait(1000);
            if (changes.isEmpty())
                return true;
        }
        return false;
    }
    bool listed(const QString &chatId)
    {
        for (int row = 0; row < history()->count(); ++row) {
            if (chatAt(row) == chatId)
                return true;
        }
        return false;
    }
    ConversationsProvider *chats() { return page->conversation()->chats(); }
    HistoryModel *history() { return page->conversation()->history(); }
    Navigation *navigation() { return page->navigation(); }
    // The rows in sight (rows kept aside for reuse stay where they were, out of sight).
    QList<QQuickItem *> rows()
    {
        QQuickItem *list = find(view, QStringLiteral("historyList"));
        QList<QQuickItem *> inSight;
        for (QQuickItem *row : findAll(view.contentItem(), QStringLiteral("historyRow"))) {
            if (list && sceneRect(list).intersects(sceneRect(row)))
                inSight << row;
        }
        return inSight;
    }
    // Every row made, in sight or not.
    qsizetype rowsMade() { return findAll(view.contentItem(), QStringLiteral("historyRow")).size(); }
    QQuickItem *row(const QString &chatId)
    {
        for (QQuickItem *candidate : rows()) {
            if (candidate->property("chatId").toString() == chatId)
                return candidate;
        }
        return nullptr;
    }
    QString chatAt(int row) { return history()->data(history()->index(row), HistoryModel::ChatIdRole).toString(); }
    QQuickItem *deleteButton(const QString &chatId) { return findIn(row(chatId), QStringLiteral("historyDelete")); }
    QQuickItem *box() { return find(view, QStringLiteral("deleteConfirmation")); }
    bool boxShown()
    {
        QQuickItem *frame = box();
        return frame && frame->isVisible() && frame->window();
    }
    // Where the box should stand for that button: 10 px right of its right edge, 8 px above it.
    static QPointF besideButton(QQuickItem *button)
    {
        const QRectF place = sceneRect(button);
        return QPointF(place.right() + 10, place.top() - 8);
    }
    QPointF boxPlace() { return box()->mapToScene(QPointF(0, 0)); }

    QQuickView view;
    Page *page = nullptr;
};

bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1.5 && std::abs(a.y() - b.y()) < 1.5;
}

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerPageModules();
        QVERIFY(m_standin.start({"--update-available", "9.9.9"}));
        // A history long enough to scroll; the list must only make the rows in sight.
        QVERIFY(m_standin.post(QStringLiteral("/_standin/seed-chats?count=%1").arg(seededChats)));
    }

    // The arrows lead to the neighbouring versions and are off at the ends.
    void branchNavigator_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("previous"); // the branch the arrow asks for; empty: disabled
        QTest::addColumn<QString>("next");

        QTest::newRow("first of three") << 0 << 3 << "1/3" << "" << "edit-1-b";
        QTest::newRow("middle of three") << 1 << 3 << "2/3" << "main" << "edit-2-c";
        QTest::newRow("last of three") << 2 << 3 << "3/3" << "edit-1-b" << "";
        QTest::newRow("second of two") << 1 << 2 << "2/2" << "main" << "";
    }
    void branchNavigator()
    {
        QFETCH(int, index);
        QFETCH(int, total);
        QFETCH(QString, count);
        QFETCH(QString, previous);
        QFETCH(QString, next);
        const QStringList versions = QStringList{"main", "edit-1-b", "edit-2-c"}.mid(0, total);
        Piece navigator("BranchNavigator.qml", {{"index", index}, {"total", total}, {"versions", versions}});
        QVERIFY(QTest::qWaitForWindowExposed(&navigator.view));
        QCOMPARE(navigator.item("branchCount")->property("text").toString(), count);

        QSignalSpy switched(navigator.root(), SIGNAL(switchTo(QString)));
        const std::pair<const char *, QString> arrows[] = {{"branchPrev", previous}, {"branchNext", next}};
        for (const auto &[name, target] : arrows) {
            QQuickItem *arrow = navigator.item(name);
            QVERIFY(arrow);
            QCOMPARE(arrow->isEnabled(), !target.isEmpty());
            switched.clear();
            click(navigator.view, arrow);
            if (target.isEmpty()) {
                QCOMPARE(switched.count(), 0);
            } else {
                QCOMPARE(switched.count(), 1);
                QCOMPARE(switched.first().first().toString(), target);
            }
        }
    }

    // Enter sends (only when allowed), Escape cancels, Shift+Enter breaks the line.
    void messageEditorKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("cancels");
        QTest::addColumn<QString>("textAfter");

        QTest::newRow("enter sends") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1 << 0 << "hola mundo";
        QTest::newRow("keypad enter sends") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1 << 0 << "hola mundo";
        QTest::newRow("enter while refused") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 0 << 0 << "hola mundo";
        QTest::newRow("shift+enter breaks the line") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 0 << 0
                                                     << "hola mundo\n";
        QTest::newRow("escape cancels") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true << 0 << 1 << "hola mundo";
    }
    void messageEditorKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, canSend);
        QFETCH(int, sends);
        QFETCH(int, cancels);
        QFETCH(QString, textAfter);
        Piece editor("MessageEditor.qml", {{"text", "hola mundo"}, {"canSend", canSend}});
        editor.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&editor.view));
        QQuickItem *field = editor.item("messageEditorField");
        QVERIFY(field);
        // Filled with the message, with the keyboard and the caret at the end.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QStringLiteral("hola mundo"));
        QCOMPARE(field->property("cursorPosition").toInt(), 10);

        QSignalSpy sent(editor.root(), SIGNAL(send(QString)));
        QSignalSpy cancelled(editor.root(), SIGNAL(cancel()));
        QTest::keyClick(&editor.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(sent.count(), sends);
        QCOMPARE(cancelled.count(), cancels);
        if (sends)
            QCOMPARE(sent.first().first().toString(), QStringLiteral("hola mundo"));
        QCOMPARE(field->property("text").toString(), textAfter);
    }

    void messageEditorButtons()
    {
        Piece editor("MessageEditor.qml", {{"text", "hola"}, {"canSend", false}});
        editor.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&editor.view));
        QSignalSpy sent(editor.root(), SIGNAL(send(QString)));
        QSignalSpy cancelled(editor.root(), SIGNAL(cancel()));
        QQuickItem *send = editor.item("messageEditorSend");
        QVERIFY(send);
        QVERIFY(!send->isEnabled());
        click(editor.view, send);
        QCOMPARE(sent.count(), 0);

        // Allowed again: the button sends what the field holds now.
        editor.root()->setProperty("canSend", true);
        QVERIFY(send->isEnabled());
        QTest::keyClick(&editor.view, Qt::Key_Exclam);
        click(editor.view, send);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("hola!"));
        click(editor.view, editor.item("messageEditorCancel"));
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(sent.count(), 1);
    }

    // The field grows with its lines up to a limit, then scrolls.
    void messageEditorGrowsThenStops()
    {
        const auto heightFor = [](int lines) {
            Piece editor("MessageEditor.qml", {{"text", QStringList(lines, QStringLiteral("línea")).join(u'\n')}});
            return editor.root()->implicitHeight();
        };
        const qreal one = heightFor(1);
        const qreal four = heightFor(4);
        const qreal forty = heightFor(40);
        QVERIFY2(four > one, qPrintable(QStringLiteral("%1 %2").arg(one).arg(four)));
        QVERIFY(forty > four);
        QCOMPARE(heightFor(80), forty);
        // The field's box stops at 200 px (and its border).
        QVERIFY(forty - one < 200);
    }

    // Only the rows in sight exist; scrolling to the end reuses them.
    void historyRowsAreMadeInSight()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        auto *list = qobject_cast<QQuickItem *>(find(overlay.view, QStringLiteral("historyList")));
        QVERIFY(list);
        const int visibleRows = int(list->height() / 36) + 1;
        QTRY_VERIFY(!overlay.rows().isEmpty());
        QVERIFY2(overlay.rowsMade() <= visibleRows * 3,
                 qPrintable(QStringLiteral("%1 rows for %2 in sight").arg(overlay.rowsMade()).arg(visibleRows)));

        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        const QString last = overlay.chatAt(overlay.history()->count() - 1);
        QTRY_VERIFY(overlay.row(last));
        QVERIFY(overlay.rowsMade() <= visibleRows * 3);
        QVERIFY(!overlay.row(overlay.chatAt(0)));
        // Every row reads its own chat's title.
        for (QQuickItem *row : overlay.rows()) {
            const QString chatId = row->property("chatId").toString();
            for (int index = 0; index < overlay.history()->count(); ++index) {
                if (overlay.chatAt(index) == chatId) {
                    QCOMPARE(row->property("title").toString(),
                             overlay.history()->data(overlay.history()->index(index), HistoryModel::TitleRole).toString());
                    break;
                }
            }
        }
    }

    // The box stands beside the button that asked; the same button closes it, another row's moves
    // it; Escape, a press outside the list and scrolling close it; a press in the list does not.
    void deleteBox()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        const int count = overlay.history()->count();
        const QString first = overlay.chatAt(1);
        const QString second = overlay.chatAt(3);
        QTRY_VERIFY(overlay.row(first) && overlay.row(second));
        QTRY_VERIFY(!overlay.row(first)->property("active").toBool());

        hover(overlay.view, overlay.row(first));
        click(overlay.view, overlay.deleteButton(first));
        QTRY_VERIFY(overlay.boxShown());
        QTRY_VERIFY(near(overlay.boxPlace(), SignedInOverlay::besideButton(overlay.deleteButton(first))));
        QCOMPARE(find(overlay.view, QStringLiteral("deleteConfirmText"))->property("text").toString(),
                 QStringLiteral("¿Eliminar esta conversación?"));

        // The same button again: closed.
        click(overlay.view, overlay.deleteButton(first));
        QTRY_VERIFY(!overlay.boxShown());

        // Another row's button while open: the box moves there.
        click(overlay.view, overlay.deleteButton(first));
        QTRY_VERIFY(overlay.boxShown());
        hover(overlay.view, overlay.row(second));
        click(overlay.view, overlay.deleteButton(second));
        QTRY_VERIFY(near(overlay.boxPlace(), SignedInOverlay::besideButton(overlay.deleteButton(second))));
        QVERIFY(overlay.boxShown());

        // Escape closes it, and nothing was deleted.
        QTest::keyClick(&overlay.view, Qt::Key_Escape);
        QTRY_VERIFY(!overlay.boxShown());
        QCOMPARE(overlay.navigation()->view(), Navigation::Main);

        // A press inside the list (it opens that chat) leaves the box; one outside closes it.
        click(overlay.view, overlay.deleteButton(second));
        QTRY_VERIFY(overlay.boxShown());
        const QString third = overlay.chatAt(5);
        QTRY_VERIFY(overlay.row(third));
        click(overlay.view, overlay.row(third));
        QTRY_COMPARE(overlay.chats()->activeChatId(), third);
        QVERIFY(overlay.boxShown());
        click(overlay.view, find(overlay.view, QStringLiteral("chatScreen")));
        QTRY_VERIFY(!overlay.boxShown());

        // Scrolling the list closes it.
        click(overlay.view, overlay.deleteButton(second));
        QTRY_VERIFY(overlay.boxShown());
        QQuickItem *list = find(overlay.view, QStringLiteral("historyList"));
        list->setProperty("contentY", list->property("contentY").toReal() + 60);
        QTRY_VERIFY(!overlay.boxShown());

        // Cancel closes it; Delete closes it and deletes that chat only.
        QTRY_VERIFY(overlay.deleteButton(second));
        hover(overlay.view, overlay.row(second));
        click(overlay.view, overlay.deleteButton(second));
        QTRY_VERIFY(overlay.boxShown());
        click(overlay.view, find(overlay.view, QStringLiteral("deleteConfirmNo")));
        QTRY_VERIFY(!overlay.boxShown());
        QCOMPARE(overlay.history()->count(), count);
        click(overlay.view, overlay.deleteButton(second));
        QTRY_VERIFY(overlay.boxShown());
        click(overlay.view, find(overlay.view, QStringLiteral("deleteConfirmYes")));
        QTRY_VERIFY(!overlay.boxShown());
        QTRY_COMPARE(overlay.history()->count(), count - 1);
        QVERIFY(!overlay.row(second));
        QCOMPARE(overlay.chats()->activeChatId(), third);
    }

    // The delete button and the rows work from the keyboard.
    void historyByKeyboard()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        overlay.view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&overlay.view));
        const QString target = overlay.chatAt(2);
        QTRY_VERIFY(overlay.row(target));

        overlay.deleteButton(target)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(overlay.deleteButton(target)->opacity(), 1.0);
        QTest::keyClick(&overlay.view, Qt::Key_Space);
        QTRY_VERIFY(overlay.boxShown());
        QTRY_VERIFY(near(overlay.boxPlace(), SignedInOverlay::besideButton(overlay.deleteButton(target))));
        QTest::keyClick(&overlay.view, Qt::Key_Escape);
        QTRY_VERIFY(!overlay.boxShown());

        overlay.navigation()->navigate(Navigation::Customize);
        overlay.row(target)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&overlay.view, Qt::Key_Return);
        QTRY_COMPARE(overlay.chats()->activeChatId(), target);
        QCOMPARE(overlay.navigation()->view(), Navigation::Main);

        // Tab walks the sidebar's controls in order, the rows and their buttons among them.
        find(overlay.view, QStringLiteral("newChatButton"))->forceActiveFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(&overlay.view, Qt::Key_Tab);
            if (QQuickItem *focused = overlay.view.activeFocusItem())
                reached << focused->objectName();
        }
        const QStringList expected{"temporaryChatButton", "appsLink", "customizeLink", "newsLink", "updateLink",
                                   "historyRow", "historyDelete"};
        QTRY_VERIFY(overlay.page->updates()->available());
        QCOMPARE(reached.mid(0, expected.size()), expected);
    }

    // The temporary chat has its own first row, marked while open, with its own spinner.
    void temporaryChat()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        QVERIFY(!shown(overlay.view, QStringLiteral("temporaryRow")));
        overlay.navigation()->navigate(Navigation::News);

        click(overlay.view, find(overlay.view, QStringLiteral("temporaryChatButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay.history()->temporaryChatId().isEmpty(), 10000 * scale);
        QCOMPARE(overlay.navigation()->view(), Navigation::Main);
        const QString temporary = overlay.history()->temporaryChatId();
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("temporaryRow")));
        QTRY_COMPARE(overlay.chats()->activeChatId(), temporary);
        QVERIFY(!overlay.row(temporary));
        QVERIFY(!shown(overlay.view, QStringLiteral("temporarySpinner")));

        const QString other = overlay.chatAt(0);
        QTRY_VERIFY(overlay.row(other));
        click(overlay.view, overlay.row(other));
        QTRY_COMPARE(overlay.chats()->activeChatId(), other);
        QTRY_VERIFY(overlay.row(other)->property("active").toBool());
        QVERIFY(!overlay.history()->temporaryActive());

        overlay.navigation()->navigate(Navigation::Customize);
        click(overlay.view, find(overlay.view, QStringLiteral("temporaryRow")));
        QTRY_COMPARE(overlay.chats()->activeChatId(), temporary);
        QCOMPARE(overlay.navigation()->view(), Navigation::Main);
        QTRY_VERIFY(overlay.history()->temporaryActive());
    }

    // The links lead to their screens and the link of the screen shown is marked.
    void links()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        const auto selected = [&](const char *name) {
            return find(overlay.view, QLatin1String(name))->property("selected").toBool();
        };

        // The Apps group opens and closes its list; the image editor marks Apps.
        QVERIFY(!shown(overlay.view, QStringLiteral("imageEditorLink")));
        click(overlay.view, find(overlay.view, QStringLiteral("appsLink")));
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("imageEditorLink")));
        QTRY_COMPARE(find(overlay.view, QStringLiteral("appsList"))->height(),
                     find(overlay.view, QStringLiteral("appsList"))->childItems().first()->implicitHeight());
        click(overlay.view, find(overlay.view, QStringLiteral("imageEditorLink")));
        QTRY_COMPARE(overlay.navigation()->view(), Navigation::ImageEditor);
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("imageEditorScreen")));
        QVERIFY(selected("appsLink"));
        QVERIFY(!selected("customizeLink"));
        click(overlay.view, find(overlay.view, QStringLiteral("appsLink")));
        QTRY_VERIFY(!shown(overlay.view, QStringLiteral("imageEditorLink")));

        // News marks News; the image editor shown again opens the group by itself.
        click(overlay.view, find(overlay.view, QStringLiteral("newsLink")));
        QTRY_COMPARE(overlay.navigation()->view(), Navigation::News);
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("newsScreen")));
        QVERIFY(!shown(overlay.view, QStringLiteral("imageEditorScreen")));
        QVERIFY(selected("newsLink"));
        QVERIFY(!selected("appsLink"));
        overlay.navigation()->navigate(Navigation::ImageEditor);
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("imageEditorLink")));

        // Every screen of the customisation marks Customize, and only those.
        for (const auto view : {Navigation::Customize, Navigation::NewAgent, Navigation::AgentEditor, Navigation::Workshop,
                                Navigation::Mcp, Navigation::McpInstall, Navigation::Plugins}) {
            overlay.navigation()->navigate(view);
            QVERIFY2(selected("customizeLink"), qPrintable(Navigation::nameOf(view)));
            QVERIFY(!selected("newsLink") && !selected("appsLink"));
        }
        overlay.navigation()->navigate(Navigation::Settings);
        QVERIFY(!selected("customizeLink") && !selected("newsLink") && !selected("appsLink"));

        // An update on offer shows its link, which opens the update dialog.
        QTRY_VERIFY_WITH_TIMEOUT(overlay.page->updates()->available(), 10000 * scale);
        QTRY_VERIFY(shown(overlay.view, QStringLiteral("updateLink")));
        click(overlay.view, find(overlay.view, QStringLiteral("updateLink")));
        QTRY_VERIFY(overlay.page->updates()->dialogOpen());
        // Nothing under the dialog takes the keyboard or the pointer meanwhile.
        QTRY_VERIFY(!find(overlay.view, QStringLiteral("appLayout"))->isEnabled());

        // New Chat opens a fresh chat on the chat screen.
        overlay.page->updates()->closeDialog();
        QTRY_VERIFY(find(overlay.view, QStringLiteral("appLayout"))->isEnabled());
        overlay.navigation()->navigate(Navigation::News);
        const QString before = overlay.chats()->activeChatId();
        click(overlay.view, find(overlay.view, QStringLiteral("newChatButton")));
        QTRY_COMPARE(overlay.navigation()->view(), Navigation::Main);
        QTRY_VERIFY_WITH_TIMEOUT(overlay.chats()->activeChatId() != before && !overlay.chats()->activeChatId().isEmpty(),
                                 10000 * scale);
    }

    // During the tutorial's reveal only the Customize link stays bright, with its dot.
    void tutorialReveal()
    {
        const int scale = timeScale();
        SignedInOverlay overlay(m_standin);
        QVERIFY(overlay.ready(seededChats, scale));
        QQuickItem *sidebar = find(overlay.view, QStringLiteral("sidebar"));
        QQuickItem *customize = find(overlay.view, QStringLiteral("customizeLink"));
        QVERIFY(!findIn(customize, QStringLiteral("linkDot")));
        sidebar->setProperty("tutorialRevealing", true);
        QVERIFY(findIn(customize, QStringLiteral("linkDot")));
        for (const char *name : {"newChatButton", "appsLink", "newsLink", "historyPanel", "userChip"}) {
            QQuickItem *item = find(overlay.view, QLatin1String(name));
            QTRY_VERIFY2(item->opacity() * item->parentItem()->opacity() < 0.5, name);
        }
        QCOMPARE(customize->opacity(), 1.0);
        sidebar->setProperty("tutorialRevealing", false);
        QTRY_COMPARE(find(overlay.view, QStringLiteral("newsLink"))->opacity(), 1.0);
        QVERIFY(!findIn(customize, QStringLiteral("linkDot")));
    }

private:
    static constexpr int seededChats = 120;
    StandInSession m_standin;
};

QTEST_MAIN(SidebarTest)
#include "tst_sidebar.moc"
