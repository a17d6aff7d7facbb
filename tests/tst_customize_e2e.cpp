// A signed-in user against the stand-in services, through the overlay's real screens: browse the
// agents on the stage with the arrows and the keys, change the model from the sidebar's chip, and
// delete an agent from the editor's Settings tab.
#include "agentsprovider.h"
#include "catalogue.h"
#include "corestage.h"
#include "customizesession.h"
#include "displaytest.h"
#include "overlay.h"
#include "page.h"
#include "pageloader.h"
#include "pagemodules.h"
#include "standinsession.h"
#include "viewdriver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace zorv;
using namespace viewdriver;

namespace {

QString textOf(QQuickView &view, const QString &name)
{
    QQuickItem *item = find(view, name);
    return item ? item->property("text").toString() : QString();
}

} // namespace

class CustomizeEndToEndTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { displaytest::beforeApplication(); }

private slots:
    void initTestCase()
    {
        ZORV_SKIP_WITHOUT_DISPLAY();
        registerPageModules();
    }

    void browseChangeModelAndDelete()
    {
        StandInSession standin;
        QVERIFY(standin.start({}));

        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("appLayout")), 10000);
        AgentsProvider *agents = page->customize()->agents();
        QTRY_COMPARE(agents->agents()->status(), Catalogue::Ready);
        QCOMPARE(agents->currentId(), QStringLiteral("zorv"));

        // The stage: arrows, keys, and the core behind it.
        click(view, find(view, QStringLiteral("customizeLink")));
        QTRY_VERIFY(shown(view, QStringLiteral("agentStage")));
        QCOMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Zorv"));
        QTRY_VERIFY(page->customize()->coreStage()->claimed());
        QTest::keyClick(&view, Qt::Key_Right);
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Atlas"));
        click(view, find(view, QStringLiteral("nextAgent")));
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Nova"));
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Left); // wraps around to the last one
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Scribe"));
        QCOMPARE(agents->currentId(), QStringLiteral("scribe"));

        // The model chip: search, Enter applies the first match.
        click(view, find(view, QStringLiteral("modelChipTrigger")));
        QTRY_VERIFY(shown(view, QStringLiteral("modelSearch")));
        for (const char character : QByteArray("nano"))
            QTest::keyClick(&view, character);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(agents->currentAgentVariant().value("config").toMap().value("model").toString(),
                     QStringLiteral("openai:gpt-4.1-nano"));
        QTRY_VERIFY(!shown(view, QStringLiteral("modelSearch")));
        // The keys are the window's again once the menu is gone.
        QTest::keyClick(&view, Qt::Key_Left);
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Nova"));
        QTest::keyClick(&view, Qt::Key_Right);
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Scribe"));

        // Delete the shown agent from its editor.
        click(view, find(view, QStringLiteral("configureAgent")));
        QTRY_VERIFY(shown(view, QStringLiteral("agentEditor")));
        click(view, find(view, QStringLiteral("editorTab4")));
        QTRY_VERIFY(shown(view, QStringLiteral("settingsTab")));
        click(view, find(view, QStringLiteral("deleteAgent")));
        QTRY_VERIFY(shown(view, QStringLiteral("deleteConfirmField")));
        for (const char character : QByteArray("Scribe"))
            QTest::keyClick(&view, character);
        QVERIFY(!find(view, QStringLiteral("deleteForever"))->property("active").toBool()); // letter case counts
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&view, Qt::Key_Backspace);
        for (const char character : QByteArray("scribe"))
            QTest::keyClick(&view, character);
        QTRY_VERIFY(find(view, QStringLiteral("deleteForever"))->property("active").toBool());
        click(view, find(view, QStringLiteral("deleteForever")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("agentStage")), 5000);
        QTRY_COMPARE(agents->agents()->count(), 3);
        QCOMPARE(agents->agents()->indexOf(QStringLiteral("scribe")), -1);
        QCOMPARE(agents->currentId(), QStringLiteral("zorv"));
        QTRY_COMPARE(textOf(view, QStringLiteral("stageHeading")), QStringLiteral("Zorv"));

        // Escape in the agent select closes it and goes on to the window: back to the chat, then
        // the overlay asks to collapse.
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(shown(view, QStringLiteral("welcome")));
        QSignalSpy collapses(page->overlay(), &Overlay::collapseRequested);
        click(view, find(view, QStringLiteral("agentSelectTrigger")));
        QQuickItem *select = find(view, QStringLiteral("agentSelect"));
        QTRY_VERIFY(select->property("menuOpen").toBool());
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!select->property("menuOpen").toBool());
        QCOMPARE(collapses.size(), 1);
    }

    // The composer takes the keyboard a frame after it shows. A menu opened before that frame
    // keeps it: Escape still closes the menu (it once stayed open when the frame came late).
    void menuOpenedAsTheComposerShowsKeepsTheKeyboard()
    {
        StandInSession standin;
        QVERIFY(standin.start({}));

        QQuickView view;
        view.resize(1280, 800);
        Page *page = loadPage(&view, QStringLiteral("index.html?window=overlay"), nullptr, standin.services());
        QVERIFY(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, QStringLiteral("welcome")), 10000);
        QTRY_COMPARE(page->customize()->agents()->agents()->status(), Catalogue::Ready);
        QQuickItem *composer = find(view, QStringLiteral("composer"));
        QQuickItem *select = find(view, QStringLiteral("agentSelect"));
        QVERIFY(composer && select);
        QTRY_VERIFY(composer->property("field").value<QQuickItem *>()->hasActiveFocus());

        for (int round = 0; round < 3; ++round) {
            // Shown again, and the menu opened in the same frame.
            composer->setVisible(false);
            composer->setVisible(true);
            click(view, find(view, QStringLiteral("agentSelectTrigger")));
            QVERIFY(select->property("menuOpen").toBool());
            QTest::qWait(100); // the frames after it
            QVERIFY(select->property("menuOpen").toBool());
            QTest::keyClick(&view, Qt::Key_Escape);
            QTRY_VERIFY(!select->property("menuOpen").toBool());
        }
    }
};

QTEST_MAIN(CustomizeEndToEndTest)
#include "tst_customize_e2e.moc"
