/*
 * Checks view navigation as a state machine, without any window: data rows hold short step
 * scripts, apply() plays them on a fresh Navigation, and the tests compare the view, the
 * transition key, the direction and whether back is possible. The key rises by one for each real
 * change of view made by navigate() or back() and stays put when a step changes nothing. Some
 * views have a fixed parent to go back to, while others return to the view that opened them.
 */
#include "navigation.h"

#include <QSignalSpy>
#include <QTest>

using zorv::Navigation;

// Steps: "go:VIEW", "go:VIEW@RETURN" (with returnTo), "back", "reset".
static void apply(Navigation &navigation, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == u"back") {
            navigation.back();
        } else if (step == u"reset") {
            navigation.resetSilent();
        } else {
            // mid(3) cuts off "go:", so "go:mcpInstall@mcp" yields "mcpInstall" and "mcp". Without
            // an '@' there is one part, and value(1) gives an empty string instead of reading past
            // the end.
            const QStringList parts = step.mid(3).split(u'@');
            navigation.navigate(parts.value(0), parts.value(1));
        }
    }
}

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void moves_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<bool>("canGoBack");

        QTest::newRow("initial") << QStringList{} << "main" << 0 << "down" << false;
        QTest::newRow("back from main does nothing") << QStringList{"back"} << "main" << 0 << "down" << false;
        QTest::newRow("navigate to current view changes nothing")
            << QStringList{"go:main"} << "main" << 0 << "down" << false;
        QTest::newRow("main to customize goes down") << QStringList{"go:customize"} << "customize" << 1 << "down" << true;
        QTest::newRow("customize back to main goes up")
            << QStringList{"go:customize", "back"} << "main" << 2 << "up" << false;
        QTest::newRow("customize to agentEditor goes up")
            << QStringList{"go:customize", "go:agentEditor"} << "agentEditor" << 2 << "up" << true;
        QTest::newRow("main to imageEditor goes up") << QStringList{"go:imageEditor"} << "imageEditor" << 1 << "up" << true;
        QTest::newRow("imageEditor back goes down")
            << QStringList{"go:imageEditor", "back"} << "main" << 2 << "down" << false;
        QTest::newRow("unlisted forward move goes down")
            << QStringList{"go:news", "go:settings"} << "settings" << 2 << "down" << true;
        // Four changes give key 4: account, recharge, news, then back. The parent of news is main,
        // so recharge is skipped although it was the view before.
        QTest::newRow("news from a deep view backs to main")
            << QStringList{"go:account", "go:recharge", "go:news", "back"} << "main" << 4 << "down" << false;
        QTest::newRow("recharge backs to account going down")
            << QStringList{"go:account", "go:recharge", "back"} << "account" << 3 << "down" << true;
        // The second go:settings is no change, so the key counts one move in and one move out, and
        // back leads to main rather than to settings itself.
        QTest::newRow("settings twice then back")
            << QStringList{"go:settings", "go:settings", "back"} << "main" << 2 << "up" << false;
        // Three moves give key 3. The reset changes the view to main but leaves the key and the
        // direction of the last move, from agentEditor to workshop, as they were.
        QTest::newRow("reset from deep view keeps the transition")
            << QStringList{"go:customize", "go:agentEditor", "go:workshop", "reset"} << "main" << 3 << "up" << false;
        QTest::newRow("reset on main changes nothing") << QStringList{"reset"} << "main" << 0 << "down" << false;
        QTest::newRow("unknown view is ignored") << QStringList{"go:nowhere"} << "main" << 0 << "down" << false;
    }

    void moves()
    {
        QFETCH(QStringList, steps);
        Navigation navigation;
        apply(navigation, steps);
        QTEST(navigation.viewName(), "view");
        QTEST(navigation.transitionKey(), "key");
        QTEST(navigation.directionName(), "direction");
        QTEST(navigation.canGoBack(), "canGoBack");
    }

    void callerRelative_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("backTo");
        QTest::addColumn<QString>("backDirection");

        QTest::newRow("opened from mcp") << QStringList{"go:customize", "go:agentEditor", "go:workshop", "go:mcp",
                                                        "go:mcpInstall"}
                                         << "mcp" << "down";
        QTest::newRow("opened from agentEditor") << QStringList{"go:customize", "go:agentEditor", "go:mcpInstall"}
                                                 << "agentEditor" << "down";
        // Without the "@mcp" part this would go back to workshop, the view it was opened from.
        QTest::newRow("returnTo wins over the current view")
            << QStringList{"go:customize", "go:agentEditor", "go:workshop", "go:mcpInstall@mcp"} << "mcp" << "down";
        QTest::newRow("opened from main backs up to main") << QStringList{"go:mcpInstall"} << "main" << "up";
        // The recharge view opened from a chat's link goes back to the chat, not to the account card.
        QTest::newRow("recharge from the chat backs to the chat") << QStringList{"go:recharge"} << "main" << "up";
        QTest::newRow("recharge from the account card backs to it")
            << QStringList{"go:account", "go:recharge"} << "account" << "down";
        QTest::newRow("returnTo on a fixed-parent view is ignored")
            << QStringList{"go:customize", "go:agentEditor", "go:workshop@news"} << "agentEditor" << "down";
    }

    void callerRelative()
    {
        QFETCH(QStringList, path);
        Navigation navigation;
        apply(navigation, path);
        QVERIFY(navigation.canGoBack());
        // Read before back() so that the check below is relative: the paths differ in length, but
        // back must add exactly one.
        const int key = navigation.transitionKey();
        navigation.back();
        QTEST(navigation.viewName(), "backTo");
        QTEST(navigation.directionName(), "backDirection");
        QCOMPARE(navigation.transitionKey(), key + 1);
        // Going back uses up the remembered caller, so it cannot carry over into a later move.
        QCOMPARE(navigation.caller(), QString());
    }

    // Opened straight from the main view; the recharge view returns to it, as it returns to whatever opened it.
    void everyViewBacksToItsParent()
    {
        // The two lists are matched by index, so a view added here needs its parent at the same
        // place in the other list.
        const QStringList views{"customize", "newAgent", "agentEditor", "workshop", "mcp", "plugins",
                                "account", "recharge", "settings", "imageEditor", "news"};
        const QStringList parents{"main", "customize", "customize", "agentEditor", "workshop", "workshop",
                                  "main", "main", "main", "main", "main"};
        for (qsizetype i = 0; i < views.size(); ++i) {
            // A fresh object per view keeps the key and the caller of one round out of the next.
            Navigation navigation;
            navigation.navigate(views[i]);
            navigation.back();
            QCOMPARE(navigation.viewName(), parents[i]);
        }
    }

    void signalsOnlyOnChange()
    {
        Navigation navigation;
        QSignalSpy changed(&navigation, &Navigation::changed);
        // Three calls that leave the view at main: going where it already is, going back with
        // nowhere to go, and resetting. None of them may emit changed.
        navigation.navigate(QStringLiteral("main"));
        navigation.back();
        navigation.resetSilent();
        QCOMPARE(changed.count(), 0);
        navigation.navigate(QStringLiteral("news"));
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
