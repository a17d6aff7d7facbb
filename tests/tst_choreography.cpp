/*
 * Exercises the widget and overlay windows of one application against a fake host, and checks the
 * emblem and glow layers pixel by pixel. Window tests put the fake host into a state, drive one
 * page, then read back the host's window logs, emitted events, commands and stored preferences.
 * Effects that cross from one page to the other arrive through the event loop, so those tests wait
 * for them, and a page has to be started before it can react. Drawing tests paint a layer into an
 * image and compare it with expected opacities or with a reference picture drawn by QPainter.
 */
#include "choreography.h"
#include "coretheme.h"
#include "coro.h"
#include "emblemlayer.h"
#include "emblemtip.h"
#include "fakehost.h"
#include "glowlayer.h"
#include "json.h"
#include "overlaypresence.h"
#include "pageaddress.h"
#include "pageevents.h"
#include "preferences.h"
#include "shortcuts.h"
#include "widgetcontroller.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtMath>

#include <cmath>

using namespace zorv;

namespace {

// The widget page and the overlay page of one process, on a fake host.
struct TwoPages {
    // The members are initialised in the order they are declared, not in the order of this list.
    // The host must therefore stay the first member and the two controllers the last, because each
    // later object is handed pointers to earlier ones. Destruction runs the other way round, so
    // the controllers go before what they point to.
    explicit TwoPages(const QString &widgetAddress = QStringLiteral("index.html?window=widget"))
        : widgetBridge(host.bridge(QStringLiteral("main"))),
          overlayBridge(host.bridge(QStringLiteral("overlay"))),
          widgetPreferences(widgetBridge),
          overlayPreferences(overlayBridge),
          widgetEvents(widgetBridge),
          overlayEvents(overlayBridge),
          widgetMoves(widgetBridge, &widgetPreferences, &widgetEvents),
          overlayMoves(overlayBridge, &overlayPreferences, &overlayEvents),
          widget(PageAddress::parse(widgetAddress), widgetBridge, &widgetPreferences, &widgetEvents, &widgetMoves),
          presence(overlayBridge, &overlayPreferences, &overlayEvents, &overlayMoves)
    {
        // Both windows start on the same 1920 x 1080 monitor at scale 1. The expected default
        // place of a 90 x 90 widget, 1802,962, follows from these numbers.
        host.main()->monitor = Monitor{QPoint(0, 0), QSize(1920, 1080), 1.0};
        host.overlay()->monitor = host.main()->monitor;
        // Replaces the widget's time source with the fixture's clock, so a test can age a blur by
        // adding to the clock instead of sleeping. The lambda holds this fixture's address, so the
        // fixture must not be moved or copied.
        widget.now = [this] { return clock; };
    }

    FakeHost host;
    FakeHost::Bridge *widgetBridge;
    FakeHost::Bridge *overlayBridge;
    // Each page has its own preferences object on its own bridge, as two real pages would. A value
    // set through one is seen by the other, which the collapse test relies on when it stores a
    // position on the widget's side.
    Preferences widgetPreferences;
    Preferences overlayPreferences;
    PageEvents widgetEvents;
    PageEvents overlayEvents;
    Choreography widgetMoves;
    Choreography overlayMoves;
    WidgetController widget;
    OverlayPresence presence;
    // Milliseconds, moved forward only by the tests. It starts well above zero so that a time of
    // zero cannot pass for a recent one.
    qint64 clock = 1'000'000;
};

// Flattens a theme into a list so that one comparison covers the three colours and a failure
// prints them. The order cyan, blue, fade is the order of the expected lists below.
QStringList texts(const CoreTheme &theme)
{
    return {theme.cyan, theme.blue, theme.fadeColor};
}

// The emblem's layers as QPainter draws them: the reference the hand-drawn layers must match.
QImage paintedByQt(EmblemLayer::Part part, const QColor &tint, const QColor &wash, const QColor &fade, qreal side, qreal scale)
{
    // Rounded up so that a fractional size is not cut off: a side of 51.6 at scale 1.5 covers 77.4
    // pixels and gets an image of 78. The compared layer's image is sized by the same formula, or
    // the two could not be compared pixel for pixel.
    QImage image(qCeil(side * scale), qCeil(side * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing uses the layer's own units, so pen widths and insets grow with the
    // scale as well.
    painter.scale(scale, scale);
    const QRectF box(0, 0, side, side);
    const double w = side, h = side;
    switch (part) {
    case EmblemLayer::Backing:
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(box);
        break;
    case EmblemLayer::Halo: {
        QColor inner = tint;
        inner.setAlphaF(0.35f);
        // The stops are fractions of half the width. For a side of 74 the radius is 37: the tint
        // is even out to 18.5, has turned into the fade colour at about 28.9 and is gone at 37.
        QRadialGradient glow(box.center(), w / 2);
        glow.setColorAt(0.5, inner);
        glow.setColorAt(0.78, fade);
        glow.setColorAt(1.0, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(box);
        break;
    }
    case EmblemLayer::Core: {
        // A pen is centred on the outline, so half of the 1 unit wide rim falls outside the
        // ellipse. The inset of 0.5 keeps that half within the box.
        const QRectF sphere = box.adjusted(0.5, 0.5, -0.5, -0.5);
        // The gradient circle is centred on the sphere, but its focal point lies up and to the
        // left, which puts the brightest spot there. The radius of 0.62 is larger than the
        // sphere's 0.5, so the darkest stop lies outside the sphere on its centred circle.
        QRadialGradient light(QPointF(w * 0.5, h * 0.5), w * 0.62, QPointF(w * 0.36, h * 0.3));
        light.setColorAt(0.0, tint.lighter(125));
        light.setColorAt(0.35, tint);
        light.setColorAt(1.0, tint.darker(320));
        painter.setPen(QPen(QColor(255, 255, 255, 56), 1));
        painter.setBrush(light);
        painter.drawEllipse(sphere);
        // Drawn second, over the lit sphere and the inner half of its rim, so the wash tints the
        // lower right without hiding the light. The order of the two ellipses matters for the
        // result.
        QLinearGradient shadow(QPointF(w * 0.3, h * 0.25), QPointF(w, h));
        shadow.setColorAt(0.0, Qt::transparent);
        shadow.setColorAt(1.0, wash);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawEllipse(sphere);
        break;
    }
    case EmblemLayer::Orbit: {
        QPen arc(QColor(255, 255, 255, 140), 1.4);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        painter.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counted from three o'clock, and a negative span
        // runs clockwise. The arc thus starts at twelve o'clock and stops 70 degrees later, 20
        // degrees short of three. The inset of 1 leaves room for the 0.7 of the 1.4 wide pen that
        // falls outside the line.
        painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -70 * 16);
        break;
    }
    }
    return image;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row with fresh local objects. Each window test builds its own pages, so no stored value
// or log entry leaks from one row to the next.
class ChoreographyTest : public QObject {
    Q_OBJECT
private slots:
    void toggleDecision_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("windowFocused");
        // No report at all is a case of its own: with the overlay visible but unfocused, a widget
        // click then collapses it while the shortcut brings it forward.
        QTest::addColumn<int>("focusReport"); // -1 none, 0 blurred, 1 focused
        QTest::addColumn<int>("blurAgeMs");
        QTest::addColumn<bool>("fromWidget");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("hidden: expand") << false << false << -1 << 0 << false << "expand";
        QTest::newRow("hidden, from widget: expand") << false << false << -1 << 0 << true << "expand";
        QTest::newRow("focused window: collapse") << true << true << 1 << 0 << false << "collapse";
        QTest::newRow("focus memory says focused") << true << false << 1 << 0 << false << "collapse";
        QTest::newRow("shortcut, overlay behind another program") << true << false << 0 << 5000 << false << "resurface";
        QTest::newRow("shortcut ignores the grace") << true << false << 0 << 100 << false << "resurface";
        // Clicking the widget takes the focus from the overlay before the click is handled, so a
        // blur 200 ms old still counts as focused and the overlay collapses. At 700 ms, in the
        // next row, the blur counts as real and the overlay is brought forward. The shortcut takes
        // no focus, hence no such allowance for it.
        QTest::newRow("widget click right after the blur") << true << false << 0 << 200 << true << "collapse";
        QTest::newRow("widget click 700 ms after the blur") << true << false << 0 << 700 << true << "resurface";
        QTest::newRow("widget click with no report yet") << true << false << -1 << 0 << true << "collapse";
        QTest::newRow("shortcut with no report yet") << true << false << -1 << 0 << false << "resurface";
    }

    void toggleDecision()
    {
        QFETCH(bool, visible);
        QFETCH(bool, windowFocused);
        QFETCH(int, focusReport);
        QFETCH(int, blurAgeMs);
        QFETCH(bool, fromWidget);
        TwoPages pages;
        // The widget has to be started before the focus report is dispatched, so that it is
        // listening when the report arrives.
        pages.widget.start();
        pages.host.overlay()->visible = visible;
        pages.host.overlay()->focused = windowFocused;
        if (focusReport >= 0) {
            pages.widgetEvents.dispatchInWindow(QStringLiteral("zorv:overlay-focus"),
                                                boost::json::object{{"focused", focusReport == 1}});
            // The report is stamped with the clock's value at dispatch, so moving the clock
            // afterwards gives the blur exactly this age at the toggle.
            pages.clock += blurAgeMs;
        }
        // Cleared so that only what the toggle itself causes is judged, not events or window calls
        // from the start.
        pages.host.emitted.clear();
        pages.host.overlay()->log.clear();

        pages.widget.toggleOverlay(fromWidget);
        // Stays empty when the toggle did none of the three things, which matches no row and fails
        // the test.
        QString outcome;
        if (pages.host.emitted.contains(QStringLiteral("zorv:expanded")))
            outcome = QStringLiteral("expand");
        else if (pages.host.emitted.contains(QStringLiteral("zorv:resurface")))
            outcome = QStringLiteral("resurface");
        else if (pages.host.overlay()->log.contains(QStringLiteral("hide")))
            outcome = QStringLiteral("collapse");
        QTEST(outcome, "outcome");
    }

    void expandSpreadsTheOverlayAndShowsIt()
    {
        TwoPages pages;
        // Only the widget's window is on this second monitor; the overlay's stays on the first.
        // The move and size expected below therefore prove that the overlay follows the widget's
        // monitor. They are in physical pixels, so the scale of 1.5 does not change them.
        pages.host.main()->monitor = Monitor{QPoint(1920, 0), QSize(2560, 1440), 1.5};
        pages.widget.start();
        // The overlay page must be listening before the toggle, because the widget only announces
        // the expansion and the overlay shows itself in response.
        pages.presence.start();
        pages.widget.toggleOverlay(false);
        // The overlay page hears "zorv:expanded" and brings itself up.
        QTRY_VERIFY(pages.host.overlay()->visible);
        QCOMPARE(pages.presence.stageKey(), 1);
        const QStringList &log = pages.host.overlay()->log;
        // Place and size come before show, so the window does not appear in its old place and then
        // jump. Only the first five entries are compared, which leaves later calls free to change.
        QCOMPARE(log.mid(0, 5), (QStringList{"move 1920,0", "size 2560x1440", "skipTaskbar 0", "show", "focus"}));
        // The widget is flipped back on top after the overlay came up.
        QVERIFY(pages.host.main()->log.join(u'|').endsWith(QStringLiteral("onTop 0|onTop 1")));
    }

    void collapseHidesAndPutsTheWidgetBack()
    {
        TwoPages pages;
        // Stored through the widget's preferences and read by the overlay's moves, as happens when
        // the overlay page collapses itself.
        pages.widgetPreferences.set(QStringLiteral("widget.position"), boost::json::object{{"x", 300}, {"y", 400}});
        pages.host.overlay()->visible = true;
        pages.overlayMoves.collapse();
        QCOMPARE(pages.host.overlay()->log, (QStringList{"skipTaskbar 1", "hide"}));
        QCOMPARE(pages.host.main()->log, (QStringList{"show", "move 300,400"}));

        pages.host.main()->log.clear();
        // With the argument set, the widget is shown but not moved, although a position is stored.
        // This serves a caller that places the widget itself.
        pages.overlayMoves.collapse(true);
        QCOMPARE(pages.host.main()->log, QStringList{"show"});
    }

    void defaultWidgetPosition_data()
    {
        QTest::addColumn<QPoint>("monitorPosition");
        QTest::addColumn<QSize>("monitorSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("position");
        // The widget's outer size and a margin of 28 are taken off the lower right corner: 1920 -
        // 90 - 28 = 1802 and 1080 - 90 - 28 = 962.
        QTest::newRow("scale 1") << QPoint(0, 0) << QSize(1920, 1080) << 1.0 << QSize(90, 90) << QPoint(1802, 962);
        // The margin grows with the scale, the outer size is already in physical pixels: 28 x 1.5
        // = 42, so 2880 - 135 - 42 = 2703 and 1620 - 135 - 42 = 1443.
        QTest::newRow("scale 1.5") << QPoint(0, 0) << QSize(2880, 1620) << 1.5 << QSize(135, 135) << QPoint(2703, 1443);
        QTest::newRow("scale 1.25 rounds the margin") << QPoint(0, 0) << QSize(2400, 1350) << 1.25 << QSize(113, 113)
                                                      << QPoint(2252, 1202);
        // The monitor's own position is added, and it may be negative: 1920 + 1280 - 90 - 28 =
        // 3082 and -200 + 1024 - 90 - 28 = 706.
        QTest::newRow("second monitor") << QPoint(1920, -200) << QSize(1280, 1024) << 1.0 << QSize(90, 90)
                                        << QPoint(3082, 706);
    }

    void defaultWidgetPosition()
    {
        QFETCH(QPoint, monitorPosition);
        QFETCH(QSize, monitorSize);
        QFETCH(double, scale);
        QFETCH(QSize, outer);
        TwoPages pages;
        pages.host.main()->monitor = Monitor{monitorPosition, monitorSize, scale};
        pages.host.main()->size = outer;
        pages.widget.start(); // nothing stored: the widget goes to the default place
        QTEST(pages.host.main()->position, "position");
    }

    void primaryMonitorWhenNoCurrentOne()
    {
        TwoPages pages;
        // With no current monitor the place is worked out from the primary one by the same rule,
        // here 882,682.
        pages.host.main()->monitor.reset();
        pages.host.main()->primary = Monitor{QPoint(0, 0), QSize(1000, 800), 1.0};
        pages.widget.start();
        QCOMPARE(pages.host.main()->position, QPoint(1000 - 90 - 28, 800 - 90 - 28));
    }

    void positionIsSavedAfterTheMovesSettle()
    {
        TwoPages pages;
        pages.widget.start();
        pages.host.main()->setPosition(QPoint(10, 10));
        QTest::qWait(150);
        // The second move comes before the first has been saved and starts the wait again. Another
        // 150 ms later, 300 ms after the first move, nothing may be stored yet; a timer that was
        // not restarted could have saved 10,10 by then.
        pages.host.main()->setPosition(QPoint(40, 50));
        QTest::qWait(150);
        QVERIFY(!pages.widgetPreferences.get(QStringLiteral("widget.position")));
        QTRY_VERIFY(pages.widgetPreferences.get(QStringLiteral("widget.position")));
        QCOMPARE(json::serialize(*pages.widgetPreferences.get(QStringLiteral("widget.position"))),
                 QStringLiteral("{\"x\":40,\"y\":50}"));

        // The next start puts the widget there.
        TwoPages restarted;
        // The store is handed over before the start, because that is when the widget looks up its
        // position.
        restarted.host.store = pages.host.store;
        restarted.widget.start();
        QCOMPARE(restarted.host.main()->position, QPoint(40, 50));
    }

    void pressHeldBecomesADrag()
    {
        TwoPages pages;
        pages.widget.start();
        pages.widget.pointerPressed();
        // Longer than the hold that turns a press into a drag, while the 50 ms of the second press
        // is shorter. A change to that delay has to stay between the two or this test must change
        // too.
        QTest::qWait(220);
        pages.widget.pointerReleased();
        // A click signal still follows the release that ends a drag. It has to be swallowed, or
        // each drag would also open the overlay.
        pages.widget.clicked();
        QVERIFY(pages.host.main()->log.contains(QStringLiteral("drag")));
        QVERIFY(!pages.host.emitted.contains(QStringLiteral("zorv:expanded")));

        // A short press afterwards must work as a click again, so the swallowing may not outlast
        // the drag it belongs to.
        pages.widget.pointerPressed();
        QTest::qWait(50);
        pages.widget.pointerReleased();
        pages.widget.clicked();
        QTRY_VERIFY(pages.host.emitted.contains(QStringLiteral("zorv:expanded")));
    }

    void storedShortcutIsReappliedAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("none") << "" << QStringList{};
        // PageUp is the default, so storing it gives the host nothing to change and no command is
        // sent. Only a shortcut that differs is sent at start.
        QTest::newRow("PageUp") << "PageUp" << QStringList{};
        QTest::newRow("user's own") << "Control+Shift+KeyK" << QStringList{"set_global_shortcut {\"shortcut\":\"Control+Shift+KeyK\"}"};
    }

    void storedShortcutIsReappliedAtStart()
    {
        QFETCH(QString, stored);
        TwoPages pages;
        if (!stored.isEmpty())
            pages.widgetPreferences.set(QStringLiteral("hotkey.toggle"), json::fromQString(stored));
        pages.widget.start();
        QTEST(pages.host.commands, "commands");
    }

    // The emblem's tooltip names the shortcut that toggles the overlay, as the settings show it,
    // read when asked (the overlay may have changed it since the widget started).
    void emblemTipPlacement_data()
    {
        // The tip is centred on the widget with a gap of 4. Above a widget at 900,900 that gives x
        // = 900 + 45 - 50 = 895 and y = 900 - 24 - 4 = 872.
        QTest::addColumn<QRect>("widget");
        QTest::addColumn<QRect>("expected");
        // A 100 × 24 tip on a 1920 × 1040 screen area.
        QTest::newRow("room above: centred above") << QRect(900, 900, 90, 90) << QRect(895, 872, 100, 24);
        // Above would be 10 - 28 = -18, off the screen, so the tip goes below instead: 10 + 90 + 4
        // = 104.
        QTest::newRow("at the top: below") << QRect(900, 10, 90, 90) << QRect(895, 104, 100, 24);
        // Centring would give 0 + 20 - 50 = -30, which is held at the left edge. In the next row
        // 1850 is held at 1820, so that the 100 wide tip ends at 1920.
        QTest::newRow("at the left edge") << QRect(0, 900, 40, 40) << QRect(0, 872, 100, 24);
        QTest::newRow("at the right edge") << QRect(1880, 900, 40, 40) << QRect(1820, 872, 100, 24);
        // Neither side has room: -28 above and 1044 below. The tip is then held at the bottom of
        // the area, 1040 - 24 = 1016, and covers part of the widget.
        QTest::newRow("no room below either") << QRect(900, 0, 90, 1040) << QRect(895, 1016, 100, 24);
    }

    void emblemTipPlacement()
    {
        QFETCH(QRect, widget);
        QFETCH(QRect, expected);
        QCOMPARE(EmblemTip::placement(widget, QSize(100, 24), QRect(0, 0, 1920, 1040)), expected);
    }

    void toolTipNamesTheShortcut_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tip");
        QTest::newRow("none stored") << "" << QStringLiteral("Zorv \u2014 Page Up");
        QTest::newRow("user's own") << "Control+Shift+KeyK" << QStringLiteral("Zorv \u2014 Ctrl + Shift + K");
        QTest::newRow("function key") << "Shift+F5" << QStringLiteral("Zorv \u2014 Shift + F5");
    }

    void toolTipNamesTheShortcut()
    {
        QFETCH(QString, stored);
        TwoPages pages;
        pages.widget.start();
        // Asked once before the preference changes, so a text that was built once and kept would
        // fail the second check.
        QCOMPARE(pages.widget.toolTipText(), QStringLiteral("Zorv \u2014 Page Up"));
        if (!stored.isEmpty())
            pages.widgetPreferences.set(QStringLiteral("hotkey.toggle"), json::fromQString(stored));
        QTEST(pages.widget.toolTipText(), "tip");
    }

    void applyShortcut()
    {
        TwoPages pages;
        // The namespace has to be written out, because this slot has the same name and would hide
        // the function. An empty result means success; otherwise the result is the message to
        // show.
        QCOMPARE(runTask(zorv::applyShortcut(pages.widgetBridge, &pages.widgetPreferences, QStringLiteral("F5"))), QString());
        QCOMPARE(readShortcut(&pages.widgetPreferences), QStringLiteral("F5"));

        // When the host refuses, its message is passed on unchanged and the stored shortcut stays
        // F5, so preferences never name a shortcut that is not in force.
        pages.host.commandError = QStringLiteral("the shortcut is already taken by another program");
        QCOMPARE(runTask(zorv::applyShortcut(pages.widgetBridge, &pages.widgetPreferences, QStringLiteral("KeyA"))),
                 pages.host.commandError);
        QCOMPARE(readShortcut(&pages.widgetPreferences), QStringLiteral("F5"));

        // Without a host there is nothing to register with, and the shortcut is just stored.
        Preferences outside(nullptr);
        QCOMPARE(runTask(zorv::applyShortcut(nullptr, &outside, QStringLiteral("Alt+Space"))), QString());
        QCOMPARE(readShortcut(&outside), QStringLiteral("Alt+Space"));
        // A stored empty text reads as the default, not as having no shortcut.
        outside.set(QStringLiteral("hotkey.toggle"), "");
        QCOMPARE(readShortcut(&outside), QStringLiteral("PageUp"));
    }

    void coreStateAndThemeReachTheWidget()
    {
        TwoPages pages;
        pages.widget.start();
        pages.presence.start();
        pages.presence.setActivity({true, true, false, false});
        QTRY_COMPARE(pages.widget.coreState(), WidgetController::Working);
        // The second flag is still set, yet losing the first one, the connection, outranks it.
        pages.presence.setActivity({false, true, false, false});
        QTRY_COMPARE(pages.widget.coreState(), WidgetController::Disconnected);

        // The default theme until the overlay sends one.
        QCOMPARE(texts(pages.widget.coreTheme()), (QStringList{"#FFFFFFCE", "#30303033", "#00000018"}));
        pages.presence.reportCoreTheme(CoreTheme::ofVisuals(QStringLiteral("#ff8800"), QStringLiteral("#0044ff"),
                                                            QStringLiteral("#22ccaa")));
        // Each colour gets a fixed two-digit opacity at its end: CE, 33 and 18, the same endings
        // as in the default theme. The digits the overlay sent keep their lower case, and the
        // comparison depends on it.
        const QStringList agent{"#ff8800CE", "#0044ff33", "#22ccaa18"};
        QTRY_COMPARE(texts(pages.widget.coreTheme()), agent);
        // The view reads the same three members.
        const QVariantMap shown = pages.widget.property("coreTheme").toMap();
        QCOMPARE((QStringList{shown.value("cyan").toString(), shown.value("blue").toString(),
                              shown.value("fadeColor").toString()}),
                 agent);
        // Stored, so a widget that starts later uses it too.
        TwoPages later;
        later.host.store = pages.host.store;
        later.widget.start();
        QCOMPARE(texts(later.widget.coreTheme()), agent);
    }

    // Each layer of the emblem where it belongs: the orbit from twelve o'clock clockwise, the
    // sphere lit from the upper left inside its circle, the glow fading out before the corners.
    void emblemLayersPaintWhereTheyBelong_data()
    {
        QTest::addColumn<EmblemLayer::Part>("part");
        QTest::addColumn<QPointF>("at"); // a fraction of the layer's size
        QTest::addColumn<bool>("painted");
        // On the orbit's circle (radius 0.495), at an angle clockwise from twelve o'clock.
        auto onOrbit = [](double degrees) {
            const double radians = qDegreesToRadians(degrees);
            // Image coordinates grow downwards, so the cosine is subtracted to start at the top.
            // The radius matches the reference arc: an inset of 1 on a side of 200 leaves 99 of
            // 200, or 0.495.
            return QPointF(0.5 + 0.495 * std::sin(radians), 0.5 - 0.495 * std::cos(radians));
        };
        QTest::newRow("orbit at twelve") << EmblemLayer::Orbit << onOrbit(3) << true;
        QTest::newRow("orbit at two") << EmblemLayer::Orbit << onOrbit(60) << true;
        QTest::newRow("no orbit at eleven") << EmblemLayer::Orbit << onOrbit(-30) << false;
        QTest::newRow("no orbit at three") << EmblemLayer::Orbit << onOrbit(90) << false;
        QTest::newRow("no orbit inside") << EmblemLayer::Orbit << QPointF(0.5, 0.5) << false;
        QTest::newRow("disc's centre") << EmblemLayer::Backing << QPointF(0.5, 0.5) << true;
        QTest::newRow("disc's edge") << EmblemLayer::Backing << QPointF(0.98, 0.5) << true;
        QTest::newRow("nothing at the disc's corner") << EmblemLayer::Backing << QPointF(0.05, 0.05) << false;
        QTest::newRow("core's centre") << EmblemLayer::Core << QPointF(0.5, 0.5) << true;
        QTest::newRow("core's edge") << EmblemLayer::Core << QPointF(0.5, 0.02) << true;
        QTest::newRow("nothing at the core's corner") << EmblemLayer::Core << QPointF(0.05, 0.05) << false;
        QTest::newRow("glow near the core") << EmblemLayer::Halo << QPointF(0.5, 0.2) << true;
        // By the reference gradient this point is at about 0.98 of the radius, where the fade's
        // opacity of 24 has dropped to about 2, below the threshold of 8 used by the test. The row
        // before it lies at 0.6 of the radius, where roughly 65 remains.
        QTest::newRow("glow gone at its rim") << EmblemLayer::Halo << QPointF(0.5, 0.008) << false;
    }

    void emblemLayersPaintWhereTheyBelong()
    {
        QFETCH(EmblemLayer::Part, part);
        QFETCH(QPointF, at);
        QFETCH(bool, painted);
        EmblemLayer layer;
        layer.setSize(QSizeF(200, 200));
        layer.setPart(part);
        layer.setTint(QColor(0x40, 0xc0, 0xff));
        layer.setFade(QColor(0x40, 0xc0, 0xff, 0x18));
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter, and with it the painting, before the pixels are
            // read.
            QPainter painter(&image);
            layer.paint(&painter);
        }
        // The most opaque pixel next to the point: a thin line may fall between two pixels.
        int alpha = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy)
                alpha = std::max(alpha, qAlpha(image.pixel(int(at.x() * 200) + dx, int(at.y() * 200) + dy)));
        }
        QCOMPARE(alpha > 8, painted);
        if (part == EmblemLayer::Core) {
            // Brighter towards the light than on the far side.
            QVERIFY(qGray(image.pixel(70, 60)) > qGray(image.pixel(140, 150)) + 40);
        }
    }

    // The hand-drawn layers look as QPainter would draw them, at fractional sizes (as in the
    // widget) and at the screen's pixel ratio.
    void emblemLayersMatchThePaintersDrawing_data()
    {
        QTest::addColumn<EmblemLayer::Part>("part");
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("scale");
        // Crossed with the sizes below into sixteen rows, such as "disc of 40.8 at 1.25x".
        const std::pair<const char *, EmblemLayer::Part> parts[] = {
            {"disc", EmblemLayer::Backing}, {"glow", EmblemLayer::Halo}, {"core", EmblemLayer::Core}, {"orbit", EmblemLayer::Orbit}};
        const std::pair<qreal, qreal> sizes[] = {{74, 1}, {74, 2}, {40.8, 1.25}, {51.6, 1.5}};
        for (const auto &[name, part] : parts) {
            for (const auto &[side, scale] : sizes)
                QTest::addRow("%s of %g at %gx", name, side, scale) << part << side << scale;
        }
    }

    void emblemLayersMatchThePaintersDrawing()
    {
        QFETCH(EmblemLayer::Part, part);
        QFETCH(qreal, side);
        QFETCH(qreal, scale);
        // The three colours are clearly different and two are translucent, so a layer that mixed
        // up two of them or dropped an opacity would show.
        const QColor tint(0xd0, 0xe8, 0xff), wash(0x30, 0x50, 0xff, 0x90), fade(0x40, 0xc0, 0xff, 0x60);
        EmblemLayer layer;
        layer.setSize(QSizeF(side, side));
        layer.setPart(part);
        layer.setTint(tint);
        layer.setWash(wash);
        layer.setFade(fade);
        // Painted as the scene graph paints it: on a device that carries the pixel ratio.
        QImage ours(qCeil(side * scale), qCeil(side * scale), QImage::Format_ARGB32_Premultiplied);
        // The painter then scales by itself while the layer keeps drawing in its own units. The
        // reference reaches the same scale by an explicit call.
        ours.setDevicePixelRatio(scale);
        ours.fill(Qt::transparent);
        {
            QPainter painter(&ours);
            layer.paint(&painter);
        }
        const QImage theirs = paintedByQt(part, tint, wash, fade, side, scale);
        QCOMPARE(ours.size(), theirs.size());
        // Compared through a 3 x 3 average: the two smooth an edge differently (how much of a
        // pixel a thin line covers, shared between neighbours), which the average evens out;
        // a colour, a stop, a shape or a place that differs does not even out.
        auto averaged = [](const QImage &image, int x, int y, int channel) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // Neighbours outside the image count as zero, and the sum is still divided by
                    // 9. Both images are treated alike, so the border adds no difference of its
                    // own.
                    if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
                        continue;
                    // In this format the colour channels come back already multiplied by the
                    // opacity, so the colour of a nearly transparent pixel weighs little, as it
                    // does on screen.
                    const QRgb pixel = image.pixel(px, py);
                    sum += channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : channel == 2 ? qBlue(pixel) : qAlpha(pixel);
                }
            }
            return sum / 9.0;
        };
        double worst = 0;
        double total = 0;
        int drawn = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                // Background that is empty in both images is left out. Counting it would dilute
                // the mean and let a poor match pass. A pixel drawn in just one of them is still
                // counted.
                if (averaged(ours, x, y, 3) == 0 && averaged(theirs, x, y, 3) == 0)
                    continue;
                double difference = 0;
                // A pixel's difference is that of its worst channel, so an error in one colour is
                // not averaged away by three good ones.
                for (int channel = 0; channel < 4; ++channel)
                    difference = std::max(difference, std::abs(averaged(ours, x, y, channel) - averaged(theirs, x, y, channel)));
                worst = std::max(worst, difference);
                total += difference;
                ++drawn;
            }
        }
        // Guards the division below, and fails the test if both images stayed empty, which would
        // otherwise look like a perfect match.
        QVERIFY(drawn > 0);
        const double mean = total / drawn;
        // One lone pixel that is off by 255 shifts the average by about 28 and fails; off by 144
        // it shifts it by exactly 16 and just passes. The mean catches the opposite case, a slight
        // error spread over the whole layer.
        QVERIFY2(worst <= 16, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
        QVERIFY2(mean <= 3, qPrintable(QStringLiteral("pixels differ by %1 on average").arg(mean)));
    }

    void backdropGlowFadesFromItsTintToNothing()
    {
        GlowLayer glow;
        glow.setSize(QSizeF(900, 900));
        glow.setTint(QColor(0x6c, 0x5c, 0xe7, 40));
        // Stretched from a small texture, however large the glow is.
        QCOMPARE(glow.textureSize(), QSize(128, 128));
        QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            glow.paint(&painter);
        }
        const int centre = qAlpha(image.pixel(450, 450));
        // Half of the radius of 450. An even fade from 40 would leave 20 here, and the bounds
        // below allow for a curve around that.
        const int halfway = qAlpha(image.pixel(450 + 225, 450));
        QVERIFY2(std::abs(centre - 40) <= 1, qPrintable(QString::number(centre)));
        // The conversion divides the opacity out again to get the tint back. At an opacity of 40 a
        // red of 108 is stored as about 17, so a rounding error of 1 grows to more than 6, hence
        // the tolerance of 8.
        const QRgb tinted = image.convertToFormat(QImage::Format_ARGB32).pixel(450, 450);
        QVERIFY(std::abs(qRed(tinted) - 0x6c) <= 8 && std::abs(qGreen(tinted) - 0x5c) <= 8
                && std::abs(qBlue(tinted) - 0xe7) <= 8);
        QVERIFY(halfway > 10 && halfway < 30);
        // The glow has to reach zero just inside the edge, not only in the corner, or the square
        // outline of its texture would be visible.
        QCOMPARE(qAlpha(image.pixel(450, 2)), 0);
        QCOMPARE(qAlpha(image.pixel(10, 10)), 0);
    }

    void widgetStartsFromItsAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<WidgetController::CoreState>("coreState");
        QTest::addColumn<double>("coreSize");
        QTest::newRow("host's address") << "index.html?window=widget" << WidgetController::Idle << 60.0;
        // The size is held between 32 and 240, so 10 becomes 32 and, in the next row, 500 becomes
        // 240. A size that cannot be read falls back to 60. The loading flag makes the widget show
        // work before the overlay has reported anything.
        QTest::newRow("loading, small") << "index.html?window=widget&loading=true&coreSize=10" << WidgetController::Working
                                        << 32.0;
        QTest::newRow("large") << "index.html?window=widget&coreSize=500" << WidgetController::Idle << 240.0;
        QTest::newRow("size not a number") << "index.html?window=widget&coreSize=x" << WidgetController::Idle << 60.0;
    }

    void widgetStartsFromItsAddress()
    {
        QFETCH(QString, address);
        TwoPages pages(address);
        pages.widget.start();
        QTEST(pages.widget.coreState(), "coreState");
        QTEST(pages.widget.property("coreSize").toDouble(), "coreSize");
    }

    void coreStateDerivation_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("editorBusy");
        QTest::addColumn<bool>("finishedAway");
        QTest::addColumn<QString>("state");
        QTest::newRow("idle") << true << false << false << false << "idle";
        // The states have a fixed rank: disconnected, then working, then progress, then idle. This
        // row sets the lower ones as well, and the next sets busy and finished together, to show
        // which one wins.
        QTest::newRow("disconnected wins") << false << true << true << true << "disconnected";
        QTest::newRow("editor busy") << true << false << true << true << "working";
        QTest::newRow("finished while away") << true << false << false << true << "progress";
    }

    void coreStateDerivation()
    {
        QFETCH(bool, connected);
        QFETCH(bool, running);
        QFETCH(bool, editorBusy);
        QFETCH(bool, finishedAway);
        QTEST(WidgetController::coreStateName(OverlayPresence::deriveCoreState({connected, running, editorBusy, finishedAway})),
              "state");
    }

    void raiseOnFocus()
    {
        TwoPages pages;
        pages.presence.start();
        pages.host.overlay()->visible = true;
        pages.host.overlay()->minimized = true;
        emit pages.host.overlay()->focusChanged(true);
        // Switching on top on and off again lifts the overlay over other programs without keeping
        // it there. The widget is switched off and on for the opposite end: it lands above the
        // overlay and stays on top.
        QCOMPARE(pages.host.overlay()->log, (QStringList{"unminimize", "onTop 1", "onTop 0"}));
        QCOMPARE(pages.host.main()->log, (QStringList{"onTop 0", "onTop 1"}));
        QTRY_COMPARE(pages.host.emitted.count(QStringLiteral("zorv:overlay-focus")), 2); // at start and on the change
    }

    void glideEasesOut()
    {
        QCOMPARE(easeOutCubic(0.0), 0.0);
        // The curve is 1 - (1 - t)³, so half of the time gives 1 - 0.125 = 0.875 of the way. Times
        // past the end are held at 1, so a late frame cannot overshoot the target.
        QCOMPARE(easeOutCubic(0.5), 0.875);
        QCOMPARE(easeOutCubic(1.0), 1.0);
        QCOMPARE(easeOutCubic(2.0), 1.0);

        TwoPages pages;
        pages.host.main()->position = QPoint(100, 100);
        runTask(pages.widgetMoves.glideWidgetTo(QPoint(400, 500), 120));
        // The end point must be hit exactly, whatever the timing of the frames.
        QCOMPARE(pages.host.main()->position, QPoint(400, 500));
        QVERIFY(pages.host.main()->log.size() >= 3); // moved over several frames, not in one jump
    }

    void handOffCentresThenGlidesHome()
    {
        TwoPages pages;
        pages.host.overlay()->visible = true;
        // The widget first jumps to the given point and only then glides, so it seems to come out
        // of the overlay. For a 90 x 90 widget, centring on 200,100 means 200 - 45 = 155 and 100 -
        // 45 = 55.
        runTask(pages.overlayMoves.handOff(QPointF(200, 100)), 3000);
        const QStringList &log = pages.host.main()->log;
        QCOMPARE(log.first(), QStringLiteral("move 155,55")); // centred on the origin point
        // Nothing was stored, so home is the default place. It is also saved at the end, so the
        // next start finds the widget there.
        QCOMPARE(pages.host.main()->position, QPoint(1802, 962));
        QVERIFY(!pages.host.overlay()->visible);
        QCOMPARE(json::serialize(*pages.overlayPreferences.get(QStringLiteral("widget.position"))),
                 QStringLiteral("{\"x\":1802,\"y\":962}"));
    }
};

// Runs with a plain core application: the event loop that the waits need is there, but no display
// is required. The include after it brings in the meta-object code, which a Q_OBJECT class defined
// in a .cpp file needs.
QTEST_GUILESS_MAIN(ChoreographyTest)
#include "tst_choreography.moc"
