#include "navigation.h"
#include "overlay.h"

#include <QSignalSpy>
#include <QTest>

using namespace zorv;

class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void escapeOrder_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("updateDialogOpen");
        QTest::addColumn<bool>("popoverOpen");
        QTest::addColumn<bool>("editorCanGoUp");
        QTest::addColumn<bool>("wizardCanGoBack");
        QTest::addColumn<bool>("tutorialActive");
        QTest::addColumn<QString>("expected"); // what happened
        QTest::addColumn<QString>("viewAfter");

        QTest::newRow("update dialog first") << "settings" << true << true << false << false << false
                                             << "dialog" << "settings";
        QTest::newRow("then the pop-over") << "imageEditor" << false << true << true << false << false
                                           << "popover" << "imageEditor";
        QTest::newRow("editor goes up a level") << "imageEditor" << false << false << true << false << false
                                                << "editor" << "imageEditor";
        QTest::newRow("editor at its top goes back") << "imageEditor" << false << false << false << false << false
                                                     << "back" << "main";
        QTest::newRow("wizard goes back a step") << "newAgent" << false << false << false << true << false
                                                 << "wizard" << "newAgent";
        QTest::newRow("wizard at its first step goes back") << "newAgent" << false << false << false << false
                                                            << false << "back" << "customize";
        QTest::newRow("back when possible") << "news" << false << false << false << false << false << "back"
                                            << "main";
        QTest::newRow("back even during the tutorial") << "customize" << false << false << false << false << true
                                                       << "back" << "main";
        QTest::newRow("tutorial on main: nothing") << "main" << false << false << false << false << true
                                                   << "nothing" << "main";
        QTest::newRow("main collapses") << "main" << false << false << false << false << false << "collapse"
                                        << "main";
    }

    void escapeOrder()
    {
        QFETCH(QString, view);
        QFETCH(bool, updateDialogOpen);
        QFETCH(bool, popoverOpen);
        QFETCH(bool, editorCanGoUp);
        QFETCH(bool, wizardCanGoBack);
        QFETCH(bool, tutorialActive);

        Navigation navigation;
        if (view == u"newAgent")
            navigation.navigate(QStringLiteral("customize"));
        navigation.navigate(view);
        Overlay overlay(&navigation, nullptr);
        QString happened = QStringLiteral("nothing");
        auto &hooks = overlay.hooks();
        hooks.closeUpdateDialog = [&] { return updateDialogOpen && (happened = QStringLiteral("dialog"), true); };
        hooks.closeAccountPopover = [&] { return popoverOpen && (happened = QStringLiteral("popover"), true); };
        hooks.imageEditorUp = [&] { return editorCanGoUp && (happened = QStringLiteral("editor"), true); };
        hooks.wizardBack = [&] { return wizardCanGoBack && (happened = QStringLiteral("wizard"), true); };
        hooks.tutorialActive = [&] { return tutorialActive; };
        connect(&overlay, &Overlay::collapseRequested, this, [&] { happened = QStringLiteral("collapse"); });
        const QString before = navigation.view();
        connect(&navigation, &Navigation::changed, this, [&] {
            if (navigation.view() != before)
                happened = QStringLiteral("back");
        });

        overlay.handleEscape();
        QTEST(happened, "expected");
        QTEST(navigation.view(), "viewAfter");
    }

    void escapeWithoutHooksBehavesAsPlainOverlay()
    {
        Navigation navigation;
        Overlay overlay(&navigation, nullptr);
        QSignalSpy collapse(&overlay, &Overlay::collapseRequested);
        navigation.navigate(QStringLiteral("account"));
        overlay.handleEscape();
        QCOMPARE(navigation.view(), QStringLiteral("main"));
        QCOMPARE(collapse.count(), 0);
        overlay.handleEscape();
        QCOMPARE(collapse.count(), 1);
    }

    void hintAndClose_data()
    {
        QTest::addColumn<bool>("welcomePhase");
        QTest::addColumn<bool>("tutorialActive");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<bool>("hintVisible");
        QTest::addColumn<bool>("closeVisible");

        QTest::newRow("no tutorial, main") << false << false << false << true << true;
        QTest::newRow("no tutorial, deeper") << false << false << true << true << true;
        QTest::newRow("tutorial, main") << false << true << false << false << false;
        QTest::newRow("tutorial, back possible") << false << true << true << true << false;
        QTest::newRow("tutorial welcome") << true << true << true << false << false;
    }

    void hintAndClose()
    {
        QFETCH(bool, welcomePhase);
        QFETCH(bool, tutorialActive);
        QFETCH(bool, canGoBack);
        Navigation navigation;
        if (canGoBack)
            navigation.navigate(QStringLiteral("settings"));
        Overlay overlay(&navigation, nullptr);
        overlay.hooks().tutorialWelcome = [&] { return welcomePhase; };
        overlay.hooks().tutorialActive = [&] { return tutorialActive; };
        QTEST(overlay.hintVisible(), "hintVisible");
        QTEST(overlay.closeVisible(), "closeVisible");
    }
};

QTEST_GUILESS_MAIN(OverlayTest)
#include "tst_overlay.moc"
