/*
 * Checks how a stage picks one claim out of several and what it derives from it: palette, pets,
 * pointer handling, fades, the scene's place and its clock. Most cases build a local stage, attach
 * claims that start inactive, then switch them on and off and read the stage back, with signal
 * spies counting notifications. The pure rules (frame step, tooltip, core, clip and scene
 * rectangles, pixel ratio) are tested from data tables without a window. The last case loads the
 * real QML view and follows it through claim, fade-out and reclaim. It relies on the software
 * backend chosen before any window exists.
 */
#include "corestage.h"
#include "pagemodules.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zorv;

namespace {

QList<double> repeated(int count, double milliseconds)
{
    // Parentheses matter: they select the constructor that makes `count` copies, where braces
    // would ask for a list of two elements. The governor rows join such runs with + to describe a
    // sequence of frames.
    return QList<double>(count, milliseconds);
}

// A claim as a screen declares it, starting inactive so each case decides when it claims.
std::unique_ptr<CoreStageClaim> makeClaim(CoreStage &stage, const QString &name, const QString &accent = {})
{
    // A claim is active by default, as claimOnlyCountsOnceComplete() relies on. It is switched off
    // before it gets its stage, otherwise setStage() would already make it the current claim.
    auto claim = std::make_unique<CoreStageClaim>();
    claim->setObjectName(name);
    claim->setActive(false);
    claim->setStage(&stage);
    // Without an accent the visuals stay unset, so the stage falls back to the default palette
    // when this claim is shown.
    if (!accent.isEmpty())
        claim->setVisuals(QVariantMap{{QStringLiteral("accent_color"), accent}});
    return claim;
}

// Maps no claim to an empty name, so a data row can expect "nothing shown" by writing "".
QString nameOf(const CoreStageClaim *claim)
{
    return claim ? claim->objectName() : QString();
}

} // namespace

// QtTest runs initTestCase() once before the others and calls each test slot once for every row of
// its _data slot. Each run builds its own stage or governor, so no row depends on an earlier one.
class CoreStageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The graphics API has to be chosen before the first window is created. The software
        // backend makes the stage report no 3D, which is why the view test expects the 2D scene.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    // Steps: "+a" a becomes active, "-a" it goes inactive, "xa" it is destroyed.
    void claims_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");

        QTest::newRow("one claim") << QStringList{"+a"} << "a";
        QTest::newRow("latest wins") << QStringList{"+a", "+b"} << "b";
        QTest::newRow("releasing the top shows the previous") << QStringList{"+a", "+b", "-b"} << "a";
        QTest::newRow("releasing a lower one keeps the top") << QStringList{"+a", "+b", "-a"} << "b";
        QTest::newRow("a destroyed top is released") << QStringList{"+a", "+b", "xb"} << "a";
        // Destroying a lower claim changes nothing visible at once, so b is released as well: an
        // entry left behind for a would surface here.
        QTest::newRow("a destroyed lower one is released") << QStringList{"+a", "+b", "xa", "-b"} << "";
        // A claim that comes back does not regain its old place under b. It is put on top like a
        // new one.
        QTest::newRow("claiming again goes on top") << QStringList{"+a", "+b", "-a", "+a"} << "a";
        QTest::newRow("three deep, top two go") << QStringList{"+a", "+b", "+c", "-c", "xb"} << "a";
        QTest::newRow("all released") << QStringList{"+a", "+b", "-a", "-b"} << "";
        QTest::newRow("never claimed") << QStringList{} << "";
    }

    void claims()
    {
        QFETCH(QStringList, steps);
        CoreStage stage;
        std::map<QString, std::unique_ptr<CoreStageClaim>> claims;
        // All three claims exist but are inactive, whichever of them the steps use. They are
        // destroyed before the stage, since locals go in reverse order.
        for (const char *name : {"a", "b", "c"})
            claims[QLatin1String(name)] = makeClaim(stage, QLatin1String(name));
        // Created after the claims, so it counts only what the steps cause, not the setup.
        QSignalSpy currentChanged(&stage, &CoreStage::currentChanged);

        for (const QString &step : steps) {
            // Drops the leading sign to get the name. at() throws for a name not created above, so
            // a typing error in a row fails instead of adding an empty claim.
            auto &claim = claims.at(step.mid(1));
            if (step.startsWith(u'x'))
                claim.reset();
            else
                claim->setActive(step.startsWith(u'+'));
        }

        QTEST(nameOf(stage.current()), "shown");
        // The flag, the opacity target and the fade length must agree with the current claim. A
        // stage nobody has claimed reports the 240 ms fade-out length, the same as a released one.
        QCOMPARE(stage.claimed(), !nameOf(stage.current()).isEmpty());
        QCOMPARE(stage.opacityTarget(), stage.claimed() ? 1.0 : 0.0);
        QCOMPARE(stage.fadeDuration(), stage.claimed() ? 420 : 240);
        if (steps.isEmpty())
            QCOMPARE(currentChanged.count(), 0);
    }

    // The stage shows the claim on top, and follows its changes but not those of claims under it.
    void shownClaimDrivesTheStage()
    {
        CoreStage stage;
        auto red = makeClaim(stage, "red", "#d03030");
        auto green = makeClaim(stage, "green", "#30c040");
        red->setPets({"p", "q"});
        green->setPets({"r"});
        // Green is activated last and so ends up on top. Both have visuals and pets, so mixing up
        // the two would show in the comparisons.
        red->setActive(true);
        green->setActive(true);
        QCOMPARE(stage.primary(), QColor("#30c040"));
        QCOMPARE(stage.pets(), QStringList{"r"});

        QSignalSpy paletteChanged(&stage, &CoreStage::paletteChanged);
        // A change to the covered claim is not announced, but it must not be lost: once green is
        // released below, the primary colour is red's new #2040e0 and not the original #d03030.
        red->setVisuals(QVariantMap{{"accent_color", "#2040e0"}});
        QCOMPARE(paletteChanged.count(), 0);
        green->setVisuals(QVariantMap{{"accent_color", "#e0a020"}});
        QCOMPARE(paletteChanged.count(), 1);
        QCOMPARE(stage.primary(), QColor("#e0a020"));

        green->setActive(false);
        QCOMPARE(stage.primary(), QColor("#2040e0"));
        QCOMPARE(stage.pets(), (QStringList{"p", "q"}));

        // The fade-out keeps showing the last claim.
        red->setActive(false);
        // Nothing is claimed any more, yet palette and pets are held. Clearing them on release
        // would change the colours and remove the cubes while the scene is still visible.
        QVERIFY(!stage.claimed());
        QCOMPARE(stage.primary(), QColor("#2040e0"));
        QCOMPARE(stage.pets(), (QStringList{"p", "q"}));
    }

    void claimOnlyCountsOnceComplete()
    {
        CoreStage stage;
        CoreStageClaim claim;
        // Plays the part of the QML engine, which sets properties between classBegin() and
        // componentComplete(). The claim is active by default but must hold back until then, so
        // the stage does not show it with half of its properties set.
        claim.classBegin();
        claim.setStage(&stage);
        claim.setVisuals(QVariantMap{{"accent_color", "#ff00aa"}});
        QVERIFY(!stage.claimed());
        claim.componentComplete();
        QCOMPARE(stage.current(), &claim);
        QCOMPARE(stage.primary(), QColor("#ff00aa"));
    }

    void stageGoneBeforeClaim()
    {
        auto stage = std::make_unique<CoreStage>();
        CoreStageClaim claim;
        claim.setStage(stage.get());
        // The claim is active and already counted when its stage goes. It has to drop its pointer
        // at this moment, so that stage() reads null afterwards.
        stage.reset();
        claim.setActive(false); // must not reach the destroyed stage
        QVERIFY(!claim.stage());
    }

    // Without a claim the stage keeps rendering for the fade-out, then stops.
    void fadeOut()
    {
        CoreStage stage;
        auto claim = makeClaim(stage, "a");
        QVERIFY(!stage.rendering());
        claim->setActive(true);
        QVERIFY(stage.rendering());

        claim->setActive(false);
        QVERIFY(stage.rendering());
        // 120 ms is half of the 240 ms fade-out, so the scene must still be rendering.
        QTest::qWait(120);
        QVERIFY(stage.rendering());
        // Claimed again mid-fade: the scene stays.
        claim->setActive(true);
        // Long enough for the first release's 240 ms to run out: 120 + 300 = 420 ms after it. A
        // stop that the new claim had not cancelled would have ended rendering by now.
        QTest::qWait(300);
        QVERIFY(stage.rendering());

        QElapsedTimer sinceRelease;
        claim->setActive(false);
        sinceRelease.start();
        QTRY_VERIFY_WITH_TIMEOUT(!stage.rendering(), 2000);
        // The lower bound is 230 rather than 240 ms because the clock starts just after the
        // release and timers are not exact to the millisecond. The 2000 ms above leaves room for a
        // slow machine.
        QVERIFY2(sinceRelease.elapsed() >= 230, qPrintable(QString::number(sinceRelease.elapsed())));
    }

    void palette_data()
    {
        QTest::addColumn<QVariant>("visuals");
        QTest::addColumn<QStringList>("palette"); // primary, secondary, glow; empty for the default

        // A null argument leaves the key out of the map altogether, which keeps "missing" apart
        // from "present but malformed" in the rows below.
        auto visuals = [](const char *accent, const char *secondary, const char *glow) {
            QVariantMap map;
            if (accent)
                map.insert("accent_color", accent);
            if (secondary)
                map.insert("accent_color_secondary", secondary);
            if (glow)
                map.insert("glow_color", glow);
            return QVariant(map);
        };
        QTest::newRow("three colours") << visuals("#ff00aa", "#2040e0", "#30c0a0")
                                       << QStringList{"#ff00aa", "#2040e0", "#30c0a0"};
        QTest::newRow("blanks around, upper case") << visuals("  #FF00AA  ", "\t#2040E0", "#30c0a0 ")
                                                   << QStringList{"#ff00aa", "#2040e0", "#30c0a0"};
        QTest::newRow("# optional") << visuals("ff00aa", "2040e0", "30c0a0")
                                    << QStringList{"#ff00aa", "#2040e0", "#30c0a0"};
        QTest::newRow("missing secondary and glow") << visuals("#ff00aa", nullptr, nullptr)
                                                    << QStringList{"#ff00aa", "#ff00aa", "#ff00aa"};
        // One value has five digits and the other eight. A secondary or glow colour that is not
        // exactly six hexadecimal digits falls back to the accent instead of spoiling the whole
        // palette.
        QTest::newRow("malformed secondary and glow") << visuals("#ff00aa", "#2040e", "#30c0a0ff")
                                                      << QStringList{"#ff00aa", "#ff00aa", "#ff00aa"};
        // "blue" is a name QColor itself would accept, so this row pins that only hexadecimal
        // notation counts.
        QTest::newRow("not hexadecimal") << visuals("#ff00aa", "#gg40e0", "blue")
                                         << QStringList{"#ff00aa", "#ff00aa", "#ff00aa"};
        // The shorter keys are accepted too. There is no secondary here, so it takes the accent,
        // while the glow keeps its own value.
        QTest::newRow("short field names") << QVariant(QVariantMap{{"accent", "#ff00aa"}, {"glow", "#30c0a0"}})
                                           << QStringList{"#ff00aa", "#ff00aa", "#30c0a0"};
        // The channels are 140, 112 and 112, so the HSL saturation is (140 - 112) / (140 + 112) =
        // 0.11, just over the limit of 0.1.
        QTest::newRow("saturation 0.1 is colour enough") << visuals("#8c7070", nullptr, nullptr)
                                                         << QStringList{"#8c7070", "#8c7070", "#8c7070"};
        QTest::newRow("grey") << visuals("#808080", "#2040e0", "#30c0a0") << QStringList{};
        // The channels run from 127 to 136. This lightness is above one half, so the saturation is
        // 9 / (510 - 263) = 0.04, too grey for an accent.
        QTest::newRow("nearly grey") << visuals("#7f8088", "#2040e0", "#30c0a0") << QStringList{};
        QTest::newRow("white") << visuals("#ffffff", "#2040e0", nullptr) << QStringList{};
        // The accent decides for all three: without a usable one the valid secondary and glow are
        // dropped as well, and the default palette is used whole.
        QTest::newRow("missing accent") << visuals(nullptr, "#2040e0", "#30c0a0") << QStringList{};
        QTest::newRow("malformed accent") << visuals("#ff00a", "#2040e0", "#30c0a0") << QStringList{};
        QTest::newRow("accent with alpha") << visuals("#ff00aacc", "#2040e0", "#30c0a0") << QStringList{};
        QTest::newRow("empty visuals") << QVariant(QVariantMap{}) << QStringList{};
        QTest::newRow("no visuals") << QVariant() << QStringList{};
    }

    void palette()
    {
        QFETCH(QVariant, visuals);
        QFETCH(QStringList, palette);
        CoreStage stage;
        auto claim = makeClaim(stage, "a");
        claim->setVisuals(visuals);
        claim->setActive(true);

        const CorePalette expected = palette.isEmpty()
            ? CorePalette::defaults()
            : CorePalette{QColor(palette[0]), QColor(palette[1]), QColor(palette[2]), false};
        QCOMPARE(stage.defaultPalette(), palette.isEmpty());
        // Compared as colours, not as text, so the case of the digits and the optional # in the
        // input do not matter here.
        QCOMPARE(stage.primary(), expected.primary);
        QCOMPARE(stage.secondary(), expected.secondary);
        QCOMPARE(stage.glow(), expected.glow);
        // The default palette must itself pass the rule, or agents could never look like it.
        QVERIFY(CorePalette::defaults().primary.hslSaturationF() >= 0.1);
    }

    void governor_data()
    {
        QTest::addColumn<QList<double>>("frames");
        QTest::addColumn<double>("cap");

        QTest::newRow("fresh") << QList<double>{} << 2.0;
        // The first 20 frames are skipped whatever they cost, so start-up work does not lower the
        // resolution.
        QTest::newRow("slow warm-up is ignored") << repeated(20, 100) << 2.0;
        // After the warm-up, 15 × 30 = 450 ms completes a window. Its mean of 30 ms is over the 20
        // ms budget, so the cap drops one step.
        QTest::newRow("one slow window") << repeated(20, 16) + repeated(15, 30) << 1.5;
        // 14 × 30 = 420 ms does not complete a window, so nothing is judged yet.
        QTest::newRow("window not yet 450 ms") << repeated(20, 16) + repeated(14, 30) << 2.0;
        // The warm-up is counted in frames, not time: 20 short frames last only 100 ms and still
        // end it. The window needs all 15 slow frames to reach 450 ms, so skipping the first of
        // them would leave the cap at 2.
        QTest::newRow("the 21st frame counts") << repeated(20, 5) + repeated(15, 30) << 1.5;
        // The window closes at the 23rd frame with 460 ms, as 22 give only 440. Its mean is
        // exactly 20 ms, and the budget has to be exceeded, not just met.
        QTest::newRow("mean of exactly 20 ms is fine") << repeated(20, 16) + repeated(23, 20) << 2.0;
        // 22 × 20.5 = 451 ms completes the window with a mean of 20.5 ms.
        QTest::newRow("mean just over 20 ms") << repeated(20, 16) + repeated(22, 20.5) << 1.5;
        // 100 + 350 = 450 ms over 20 frames is a mean of 22.5 ms. The mean decides, not the share
        // of slow frames.
        QTest::newRow("mixed window over budget") << repeated(20, 16) + repeated(10, 10) + repeated(10, 35) << 1.5;
        // 200 ms of fast frames and seven of 40 ms reach 480 ms over 27 frames, a mean of 17.8 ms.
        // The last three frames open a new window that stays incomplete.
        QTest::newRow("mixed window within budget") << repeated(20, 16) + repeated(20, 10) + repeated(10, 40) << 2.0;
        QTest::newRow("stalls are ignored") << repeated(20, 16) + repeated(40, 121) << 2.0;
        // The window stands at 420 ms when the stalls arrive. Adding even one of them would
        // complete it and lower the cap.
        QTest::newRow("stalls do not count towards a window")
            << repeated(20, 16) + repeated(14, 30) + repeated(5, 500) << 2.0;
        // Only frames longer than 120 ms are dropped. Four of exactly 120 ms make 480 ms and count
        // as a slow window.
        QTest::newRow("120 ms is not a stall") << repeated(20, 16) + repeated(4, 120) << 1.5;
        // 30 × 30 = 900 ms is two full windows. Each starts from zero and takes one step: 2 to 1.5
        // to 1.25.
        QTest::newRow("two slow windows") << repeated(20, 16) + repeated(30, 30) << 1.25;
        QTest::newRow("three slow windows") << repeated(20, 16) + repeated(45, 30) << 1.0;
        QTest::newRow("never below 1") << repeated(20, 16) + repeated(300, 60) << 1.0;
        QTest::newRow("never back up") << repeated(20, 16) + repeated(15, 30) + repeated(1000, 8) << 1.5;
        QTest::newRow("fast machine") << repeated(1000, 16.7) << 2.0;
    }

    void governor()
    {
        QFETCH(QList<double>, frames);
        QFETCH(double, cap);
        PixelRatioGovernor governor;
        double previous = governor.cap();
        int steps = 0;
        for (const double milliseconds : frames) {
            const bool stepped = governor.frame(milliseconds);
            // frame() must return true exactly when it lowers the cap, so a caller can act on the
            // return value without comparing caps itself.
            QCOMPARE(stepped, governor.cap() != previous);
            QVERIFY(governor.cap() <= previous);
            steps += stepped;
            previous = governor.cap();
        }
        QCOMPARE(governor.cap(), cap);
        // The position in the list of caps is the number of steps needed to get there, for example
        // 2 for 1.25. Equality shows that no step was skipped and none was reported twice.
        QCOMPARE(steps, QList<double>({2.0, 1.5, 1.25, 1.0}).indexOf(cap));
    }

    void effectiveRatio_data()
    {
        QTest::addColumn<QList<double>>("frames");
        QTest::addColumn<double>("device");
        QTest::addColumn<double>("ratio");

        const QList<double> oneSlowWindow = repeated(20, 16) + repeated(15, 30);
        QTest::newRow("ratio 1 stays 1") << QList<double>{} << 1.0 << 1.0;
        // 60 × 30 = 1800 ms is four slow windows, enough to take the cap to its floor of 1. The
        // ratio stays at the device's own 1.
        QTest::newRow("ratio 1 stays 1 when slow") << repeated(20, 16) + repeated(60, 30) << 1.0 << 1.0;
        QTest::newRow("1.5 under the first cap") << QList<double>{} << 1.5 << 1.5;
        QTest::newRow("3 capped at 2") << QList<double>{} << 3.0 << 2.0;
        QTest::newRow("2 after one slow window") << oneSlowWindow << 2.0 << 1.5;
        // The result is the smaller of device ratio and cap. The cap of 1.5 does not raise a
        // device at 1.25.
        QTest::newRow("1.25 under the lowered cap") << oneSlowWindow << 1.25 << 1.25;
    }

    void effectiveRatio()
    {
        QFETCH(QList<double>, frames);
        QFETCH(double, device);
        PixelRatioGovernor governor;
        for (const double milliseconds : frames)
            governor.frame(milliseconds);
        QTEST(governor.effectiveRatio(device), "ratio");
    }

    void tooltip_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("position");

        const QSizeF tip(120, 40); // in a 800 × 600 window
        // The tip goes 18 px right of the pointer and 14 px above it: 300 + 18 = 318 and 300 - 14
        // = 286.
        QTest::newRow("right of and above the pointer") << QPointF(300, 300) << tip << QPointF(318, 286);
        // The tip keeps 8 px from the window's edges, so x is at most 800 - 120 - 8 = 672 instead
        // of 718.
        QTest::newRow("near the right edge") << QPointF(700, 300) << tip << QPointF(672, 286);
        QTest::newRow("exactly fits on the right") << QPointF(654, 300) << tip << QPointF(672, 286);
        QTest::newRow("near the top") << QPointF(300, 10) << tip << QPointF(318, 8);
        QTest::newRow("exactly 8 px from the top") << QPointF(300, 22) << tip << QPointF(318, 8);
        // 598 - 14 = 584 would leave the window, so y is held at 600 - 40 - 8 = 552.
        QTest::newRow("near the bottom") << QPointF(300, 598) << tip << QPointF(318, 552);
        QTest::newRow("bottom-right corner") << QPointF(799, 599) << tip << QPointF(672, 552);
        QTest::newRow("top-left corner") << QPointF(0, 0) << tip << QPointF(18, 8);
        QTest::newRow("pointer outside on the left") << QPointF(-50, 300) << tip << QPointF(8, 286);
        // No position fits: the right-hand limit is 800 - 900 - 8 = -108, which is less than the
        // left-hand one of 8. The left margin wins, so the start of the text stays visible.
        QTest::newRow("wider than the window") << QPointF(300, 300) << QSizeF(900, 40) << QPointF(8, 286);
    }

    void tooltip()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QSizeF, size);
        QTEST(CoreStage::tooltipPosition(pointer, size, QSizeF(800, 600)), "position");
    }

    // Press on a cube, move through `path`, release at the last point.
    void clickOrDrag_data()
    {
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<QString>("selected");

        const QPointF start(100, 100);
        QTest::newRow("still") << QList<QPointF>{start} << true << "p";
        // (3, 4) is exactly 5 px away in a straight line, and that still counts as a click. (4, 4)
        // further down is 5.7 px and does not.
        QTest::newRow("released 5 px away") << QList<QPointF>{start + QPointF(3, 4)} << true << "p";
        QTest::newRow("released 5 px away, straight") << QList<QPointF>{start + QPointF(0, -5)} << true << "p";
        QTest::newRow("released just over 5 px away") << QList<QPointF>{start + QPointF(4, 4)} << true << "";
        QTest::newRow("dragged far") << QList<QPointF>{start + QPointF(40, 0)} << true << "";
        // Passing the limit once makes it a drag until release. Coming back to the start does not
        // turn it into a click again.
        QTest::newRow("dragged away and back") << QList<QPointF>{start + QPointF(30, 0), start} << true << "";
        // The distance is measured from the press, not between moves. The second point is 5.7 px
        // from the first but only 4 px from the start, so it remains a click.
        QTest::newRow("wobble inside 5 px") << QList<QPointF>{start + QPointF(-4, 0), start + QPointF(0, 4), start}
                                            << true << "p";
        QTest::newRow("cubes not clickable") << QList<QPointF>{start} << false << "";
    }

    void clickOrDrag()
    {
        QFETCH(QList<QPointF>, path);
        QFETCH(bool, selectable);
        CoreStage stage;
        auto claim = makeClaim(stage, "a");
        claim->setPets({"p", "q"});
        claim->setSelectable(selectable);
        claim->setActive(true);
        QSignalSpy selections(claim.get(), &CoreStageClaim::petSelected);

        const QPointF start(100, 100);
        stage.pointerMoved(start, "p");
        stage.pointerPressed(start, "p");
        for (const QPointF &point : path)
            stage.pointerMoved(point, "p");
        // The release carries no cube id, so the selection rests on what earlier pointer calls
        // told the stage.
        stage.pointerReleased(path.last());

        QFETCH(QString, selected);
        QCOMPARE(selections.count(), selected.isEmpty() ? 0 : 1);
        if (!selected.isEmpty())
            QCOMPARE(selections.first().first().toString(), selected);
        QVERIFY(!stage.dragging());
    }

    // A drag turns the view and hides the tooltip; it never selects.
    void dragTurnsTheView()
    {
        CoreStage stage;
        auto claim = makeClaim(stage, "a");
        claim->setPets({"p"});
        claim->setActive(true);
        stage.pointerMoved({100, 100}, "p");
        QCOMPARE(stage.hoveredPet(), "p");
        stage.pointerPressed({100, 100}, "p");
        // 60 px to the right is well past the 5 px limit. A move to the right must turn the view
        // in the positive direction.
        stage.pointerMoved({160, 100}, "p");
        QVERIFY(stage.dragging());
        QVERIFY(stage.turn() > 0);
        QCOMPARE(stage.hoveredPet(), QString());
        stage.pointerReleased({160, 100});
        QVERIFY(!stage.dragging());
    }

    void hover()
    {
        CoreStage stage;
        auto lower = makeClaim(stage, "lower");
        auto top = makeClaim(stage, "top");
        lower->setPets({"p"});
        top->setPets({"p", "q"});
        top->setPetLabels({{"q", "Files"}});
        top->setSelectable(true);
        lower->setActive(true);
        top->setActive(true);
        // Both claims are watched because only the one shown may hear about the pointer, even
        // though they share the pet "p".
        QSignalSpy topHovered(top.get(), &CoreStageClaim::hovered);
        QSignalSpy lowerHovered(lower.get(), &CoreStageClaim::hovered);

        stage.pointerMoved({10, 10}, "q");
        QCOMPARE(stage.tooltipLabel(), "Files");
        QVERIFY(stage.tooltipOffersOpen());
        stage.pointerMoved({12, 10}, "q"); // the same cube: told once
        stage.pointerMoved({20, 10}, "p");
        QCOMPARE(stage.tooltipLabel(), "p"); // no label: the id
        // An id that is not among the shown claim's pets ends the hover, just as leaving does.
        stage.pointerMoved({30, 10}, "not a pet");
        QCOMPARE(stage.hoveredPet(), QString());
        stage.pointerMoved({20, 10}, "p");
        stage.pointerLeft();
        // The five are q, p, empty for the unknown id, p again and empty on leaving. The second
        // move over q adds none.
        QCOMPARE(topHovered.count(), 5);
        QCOMPARE(topHovered.at(0).first().toString(), "q");
        QCOMPARE(topHovered.at(1).first().toString(), "p");
        QCOMPARE(topHovered.at(2).first().toString(), "");
        QCOMPARE(topHovered.at(4).first().toString(), "");

        // The top claim goes while its cube is hovered: it is told the hover ended.
        stage.pointerMoved({20, 10}, "q");
        topHovered.clear();
        top->setActive(false);
        QCOMPARE(topHovered.count(), 1);
        QCOMPARE(topHovered.first().first().toString(), "");
        QVERIFY(!stage.tooltipOffersOpen());
        QCOMPARE(lowerHovered.count(), 0);

        // A released stage ignores the pointer.
        lower->setActive(false);
        // The stage still holds the pets for its fade-out, so "p" is a known id. The move must be
        // ignored because nothing is claimed.
        stage.pointerMoved({20, 10}, "p");
        QCOMPARE(stage.hoveredPet(), QString());
        QCOMPARE(lowerHovered.count(), 0);
    }

    void frameStep_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("step");
        QTest::newRow("a 60 Hz frame") << 1.0 / 60 << 1.0 / 60;
        QTest::newRow("just under the cap") << 0.049 << 0.049;
        QTest::newRow("at the cap") << 0.05 << 0.05;
        // A step is limited to 0 to 0.05 s. After a stall or a hidden window the scene continues
        // from where it was instead of jumping ahead.
        QTest::newRow("a stall") << 0.3 << 0.05;
        QTest::newRow("minutes hidden") << 180.0 << 0.05;
        QTest::newRow("first frame") << 0.0 << 0.0;
        // A negative step would run the animation backwards, so it becomes 0.
        QTest::newRow("clock went back") << -0.02 << 0.0;
    }

    void frameStep()
    {
        QFETCH(double, elapsed);
        QTEST(CoreStage::frameStep(elapsed), "step");
    }

    // The scene's clock moves by capped steps.
    void advanceUsesCappedSteps()
    {
        CoreStage stage;
        stage.advance(0.016);
        // Two seconds are cut to 0.05, giving a clock of 0.066 rather than 2.016.
        stage.advance(2.0);
        QCOMPARE(stage.time(), 0.016 + 0.05);
    }

    void emphasisAndPowerEase()
    {
        CoreStage stage;
        auto claim = makeClaim(stage, "a");
        // Set before claiming, since an idle stage takes over the claim's power at once. A change
        // made while claimed is eased instead.
        claim->setPower(0);
        claim->setActive(true);
        QCOMPARE(stage.powerLevel(), 0.0); // an idle stage starts where the claim is
        claim->setPower(1);
        claim->setEmphasis(CoreStageClaim::Pets);
        // A single step of 0.05 s is the longest advance() allows. Both levels must have moved,
        // but not have reached half way.
        stage.advance(0.05);
        QVERIFY(stage.powerLevel() > 0 && stage.powerLevel() < 0.5);
        QVERIFY(stage.emphasisLevel() > 0 && stage.emphasisLevel() < 0.5);
        // Sixty more steps make 3 s of scene time, by which both levels must be practically at
        // their targets.
        for (int i = 0; i < 60; ++i)
            stage.advance(0.05);
        QVERIFY(stage.powerLevel() > 0.99);
        QVERIFY(stage.emphasisLevel() > 0.99);

        // Emphasis on the pets brings every cube towards the viewer.
        for (int index = 0; index < 5; ++index)
            QVERIFY(CoreStage::petOffset(index, 5, 3.0, 1).z() > CoreStage::petOffset(index, 5, 3.0, 0).z());
    }

    void placeCore_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QRectF>("clear");
        QTest::addColumn<QRectF>("core");

        // The core is a square in the middle of the box, sized by its shorter side: 200 × 0.72 =
        // 144. Around the centre (300, 150) that starts at (228, 78).
        QTest::newRow("box, default fill") << QRectF(100, 50, 400, 200) << 0.72 << QRectF()
                                           << QRectF(228, 78, 144, 144);
        QTest::newRow("tall box") << QRectF(0, 0, 100, 300) << 0.5 << QRectF() << QRectF(25, 125, 50, 50);
        QTest::newRow("box wins over clear") << QRectF(0, 0, 100, 100) << 1.0 << QRectF(0, 500, 800, 100)
                                             << QRectF(0, 0, 100, 100);
        // The room is the part of the window above the element, 800 × 400. Half of 400 gives a
        // side of 200 centred on (400, 200).
        QTest::newRow("above the clear element") << QRectF() << 0.5 << QRectF(200, 400, 400, 200)
                                                 << QRectF(300, 100, 200, 200);
        // With the element at y = 0 there is no height left above it. The core shrinks to size 0
        // instead of going negative.
        QTest::newRow("clear at the top leaves no room") << QRectF() << 0.72 << QRectF(0, 0, 800, 100)
                                                         << QRectF(400, 0, 0, 0);
        // With nothing to fit into, the side is half of what the window's height would give: 600 ×
        // 0.5 is 300, but 150 is expected, centred on (400, 300).
        QTest::newRow("neither: the middle of the window") << QRectF() << 0.5 << QRectF() << QRectF(325, 225, 150, 150);
    }

    void placeCore()
    {
        QFETCH(QRectF, box);
        QFETCH(double, fill);
        QFETCH(QRectF, clear);
        QTEST(CoreStage::placeCore(box, fill, clear, QSizeF(800, 600)), "core");
    }

    // Where the scene may show: the part of the window beside the sidebar, so the cubes pass
    // behind the sidebar instead of showing through it; the window without one.
    void clipRect_data()
    {
        QTest::addColumn<QRectF>("open");
        QTest::addColumn<QRectF>("clip");
        QTest::newRow("nothing given: the window") << QRectF() << QRectF(0, 0, 1280, 800);
        QTest::newRow("beside the sidebar") << QRectF(240, 0, 1040, 800) << QRectF(240, 0, 1040, 800);
        // The right edge would be at 1440 and is cut to 1280, leaving a width of 1040. The top and
        // bottom are cut to 0 and 800.
        QTest::newRow("kept inside the window") << QRectF(240, -10, 1200, 900) << QRectF(240, 0, 1040, 800);
    }

    void clipRect()
    {
        QFETCH(QRectF, open);
        QTEST(CoreStage::clipRectFor(open, QSizeF(1280, 800)), "clip");
    }

    // The scene's place must hold every cube wherever its orbit takes it, seen from the eye in
    // front of the middle of that place, and must stay inside the window.
    void sceneRect_data()
    {
        QTest::addColumn<QRectF>("core");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("petsForward");
        QTest::addColumn<QSizeF>("window");

        const QSizeF wide(1920, 1080);
        QTest::newRow("stage screen, two cubes") << QRectF(686, 112, 548, 548) << 2 << false << wide;
        QTest::newRow("editor, cubes forward") << QRectF(900, 300, 300, 300) << 10 << true << wide;
        QTest::newRow("many cubes, wider orbit") << QRectF(800, 400, 240, 240) << 12 << false << wide;
        QTest::newRow("no cubes") << QRectF(800, 400, 240, 240) << 0 << false << wide;
        QTest::newRow("near the left edge") << QRectF(40, 300, 300, 300) << 5 << true << wide;
        // This core reaches y = 1100 in a window 1080 high. That is why the check below asks only
        // for the part of the core inside the window.
        QTest::newRow("near the bottom right") << QRectF(1700, 900, 200, 200) << 3 << false << wide;
        QTest::newRow("small window") << QRectF(300, 150, 200, 200) << 4 << true << QSizeF(800, 500);
    }

    void sceneRect()
    {
        QFETCH(QRectF, core);
        QFETCH(int, count);
        QFETCH(bool, petsForward);
        QFETCH(QSizeF, window);

        const QRectF rect = CoreStage::sceneRectFor(core, count, petsForward, window);
        const QRectF whole(QPointF(), window);
        QVERIFY(whole.contains(rect));
        QVERIFY(rect.contains(core.intersected(whole)));
        // The rectangle must lie on whole pixels: rounding it outwards may not change it.
        QCOMPARE(rect, QRectF(rect.toAlignedRect()));

        const double radius = core.width() / 2;
        const double distance = CoreStage::cameraDistancePerWindowHeight * window.height();
        const QPointF eye = rect.center();
        // With the cubes forward both ends are tried, because the emphasis eases from one to the
        // other and the place must hold them at either. Otherwise both passes use 0.
        for (const double emphasis : {0.0, petsForward ? 1.0 : 0.0}) {
            // Half the space diagonal of a cube, the farthest a corner can get from its centre
            // however the cube is turned. With a radius of 150 and full emphasis it is 150 × 0.26
            // × 1.25 × 0.866, about 42 px.
            const double corner = radius * (0.2 + 0.06 * emphasis) * 1.25 * std::sqrt(3.0) / 2;
            for (int step = 0; step < 400; ++step) {
                const QVector3D offset = CoreStage::petOffset(0, count, step * 0.1, emphasis);
                // Offsets are in core radii with y pointing up, whereas window coordinates have y
                // pointing down, hence the minus sign.
                const QPointF centre(core.center().x() + offset.x() * radius, core.center().y() - offset.y() * radius);
                // Things nearer to the eye look larger. Taking off `corner` as well uses the
                // cube's nearest possible point, so the magnification is not underestimated.
                const double perspective = distance / (distance - offset.z() * radius - corner);
                // Two opposite corners are enough, as the rectangle is aligned with the axes and
                // holds everything between them.
                for (const QPointF side : {QPointF(-corner, -corner), QPointF(corner, corner)}) {
                    const QPointF onScreen = eye + (centre + side - eye) * perspective;
                    // A cube may swing past the window's edge, where the rectangle does not
                    // follow. Such a point is moved to the edge before the check.
                    const QPointF inWindow(std::clamp(onScreen.x(), 0.0, window.width()),
                                           std::clamp(onScreen.y(), 0.0, window.height()));
                    QVERIFY2(count == 0 || rect.contains(inWindow),
                             qPrintable(QStringLiteral("step %1: %2,%3").arg(step).arg(onScreen.x()).arg(onScreen.y())));
                }
            }
        }
    }

    void sceneRectIsSmallerThanTheWindow()
    {
        const QSizeF window(1920, 1080);
        const QRectF core(760, 300, 400, 400);
        const QRectF resting = CoreStage::sceneRectFor(core, 3, false, window);
        const QRectF forward = CoreStage::sceneRectFor(core, 3, true, window);
        const QRectF bare = CoreStage::sceneRectFor(core, 0, false, window);
        const auto area = [](const QRectF &rect) { return rect.width() * rect.height(); };
        // The reason for a scene rectangle at all: at rest it has to cover less than 60 % of the
        // window's area.
        QVERIFY(area(resting) < 0.6 * area(QRectF(QPointF(), window)));
        QVERIFY(area(forward) > area(resting));
        QVERIFY(area(bare) < area(resting));
        // The core's radius is 200, so this asks for 60 px more on every side: from (760, 300) out
        // to (700, 240), even without cubes.
        QVERIFY(bare.contains(core.adjusted(-0.3 * 200, -0.3 * 200, 0.3 * 200, 0.3 * 200))); // the orbits of light
        QCOMPARE(CoreStage::sceneRectFor(QRectF(), 3, false, window), QRectF());
    }

    // The stage follows its core and its window: the scene's place moves with them.
    void stageKeepsItsSceneRect()
    {
        CoreStage stage;
        // Locals are destroyed in reverse order: first the claim that points to the box, then the
        // window that owns the box, then the stage.
        QQuickView window;
        window.resize(1000, 700);
        auto *box = new QQuickItem(window.contentItem());
        box->setSize(QSizeF(300, 200));
        box->setPosition(QPointF(350, 250));
        auto claim = makeClaim(stage, "a");
        claim->setBox(box);
        claim->setFill(0.5);
        claim->setPets({"p", "q"});
        QSignalSpy sceneRectChanged(&stage, &CoreStage::sceneRectChanged);
        claim->setActive(true);
        // The expected value uses the stage's own coreRect(), so this checks that the stage passes
        // on the right pet count, emphasis and window size. The geometry itself is tested in
        // sceneRect().
        QCOMPARE(stage.sceneRect(), CoreStage::sceneRectFor(stage.coreRect(), 2, false, QSizeF(1000, 700)));
        QCOMPARE(stage.cameraDistance(), CoreStage::cameraDistancePerWindowHeight * 700);
        QVERIFY(sceneRectChanged.count() >= 1);

        claim->setEmphasis(CoreStageClaim::Pets);
        // The place grows as soon as the emphasis is set, although the cubes only ease forward as
        // the clock advances and no step is taken here. They already have room when they start to
        // move.
        QCOMPARE(stage.sceneRect(), CoreStage::sceneRectFor(stage.coreRect(), 2, true, QSizeF(1000, 700)));
        claim->setPets({});
        QCOMPARE(stage.sceneRect(), CoreStage::sceneRectFor(stage.coreRect(), 0, true, QSizeF(1000, 700)));
    }

    // The view builds its scene for a claim and throws it away once the fade-out is over; its
    // frame loop runs only meanwhile.
    void viewLoadsSceneOnlyWhileClaimed()
    {
        CoreStage stage;
        QVERIFY(!stage.threeDimensional()); // software backend
        QQuickView window;
        // Has to come before setSource(), so the root object has its stage from the moment it is
        // created.
        window.setInitialProperties({{"stage", QVariant::fromValue(&stage)}});
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(640, 480);
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zorv/Customize/CoreStageView.qml")));
        QVERIFY2(window.rootObject(), qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(stage.window(), &window);

        auto *scene = window.rootObject()->findChild<QObject *>("coreStageScene");
        QVERIFY(scene);
        // An unclaimed view is invisible and holds no scene, so it costs nothing to keep it
        // loaded.
        QCOMPARE(scene->property("item").value<QObject *>(), nullptr);
        QCOMPARE(window.rootObject()->isVisible(), false);

        auto claim = makeClaim(stage, "a");
        claim->setPets({"p", "q", "r"});
        claim->setActive(true);
        // Read straight after claiming without waiting, so the scene has to be built within
        // setActive().
        auto *item = scene->property("item").value<QQuickItem *>();
        QVERIFY(item);
        QCOMPARE(item->objectName(), "coreScene2D");
        QVERIFY(window.rootObject()->isVisible());
        const double startedAt = stage.time();
        // Nothing in this test calls advance(), so a moving clock shows that the view's own frame
        // loop is running.
        QTRY_VERIFY(stage.time() > startedAt + 0.1);
        // Full opacity must be reached before the release, because the check 150 ms into the
        // fade-out assumes that it started from 1.
        QTRY_COMPARE(window.rootObject()->opacity(), 1.0);

        // Each fade runs at its own length: in 0.42 s, out 0.24 s.
        auto *fade = window.rootObject()->findChild<QObject *>("stageFade");
        QVERIFY(fade);
        QCOMPARE(fade->property("duration").toInt(), 420);
        claim->setActive(false);
        QCOMPARE(fade->property("duration").toInt(), 240);
        QVERIFY(fade->property("running").toBool());
        // 150 ms in, a 0.24 s fade is past its middle (a 0.42 s one would still be above 0.7).
        QTest::qWait(150);
        QVERIFY2(window.rootObject()->opacity() < 0.55, qPrintable(QString::number(window.rootObject()->opacity())));
        QVERIFY(scene->property("item").value<QObject *>()); // fading out
        QTRY_COMPARE_WITH_TIMEOUT(scene->property("item").value<QObject *>(), nullptr, 2000);
        QTRY_COMPARE(window.rootObject()->opacity(), 0.0);
        // With the scene gone, the clock must stand still for the next 200 ms. Any progress would
        // mean that the frame loop survived the fade-out.
        const double stoppedAt = stage.time();
        QTest::qWait(200);
        QCOMPARE(stage.time(), stoppedAt);

        // And back.
        claim->setActive(true);
        QVERIFY(scene->property("item").value<QObject *>());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it is included at
// the end, after the class definition it needs.
QTEST_MAIN(CoreStageTest)
#include "tst_corestage.moc"
