/*
 * Checks, with Qt Test, the zoom arithmetic of an image viewer and the painting of a coverage mask
 * over an image. The zoom tests work on plain values in fractions of the frame, so they need no
 * window. The layer tests paint strokes straight into a MaskLayer and read single coverage bytes
 * or whole images back, then step through its history. The canvas tests send mouse events in item
 * coordinates to a MaskCanvas, whose finished strokes reach the EditorProvider as the area mask.
 * Each test builds its own objects, so the tests share no state and may run in any order.
 */
#include "editorprovider.h"
#include "maskcanvas.h"
#include "masklayer.h"
#include "viewerzoom.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <memory>

#include <cmath>

using namespace zorv;

namespace {

// The point of the image (fractions) shown under the frame point (px, py).
QPointF imagePointUnder(const ZoomState &state, double px, double py)
{
    // A frame point is offset plus image point times scale, and this solves for the image point.
    // With scale 2 and nx -0.5, the frame's left edge (0) shows image fraction 0.25.
    return {(px - state.nx) / state.scale, (py - state.ny) / state.scale};
}

// Takes mask pixels, not item coordinates, and reads one byte per pixel, from 0 (unpainted) to 255
// (fully painted). There is no bounds check, so x and y must lie inside the mask.
int coverageAt(const MaskLayer &layer, int x, int y)
{
    return layer.coverage().constScanLine(y)[x];
}

// Builds press, move and release events alike. A release carries no held buttons, as the button
// has just gone up, while a press or move reports it as held. sendEvent delivers before it
// returns, so a test can check the canvas on its next line.
void press(MaskCanvas &canvas, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, at, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a matching _data slot runs once per row of
// that table, and QFETCH reads the row's columns by name and type, so both must agree with
// addColumn.
class MaskZoomTest : public QObject {
    Q_OBJECT

private slots:
    // Packing jobs still running when the application object goes would outlive it.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // Negative deltas zoom in and positive ones zoom out. The rows stay strictly between the
    // limits 1 and 6, since a snapped or capped scale would not match the plain exponential: the
    // last one ends at 4 * exp(-0.16), about 3.41.
    void wheelKeepsThePointUnderThePointer_data()
    {
        QTest::addColumn<double>("startScale");
        QTest::addColumn<double>("px");
        QTest::addColumn<double>("py");
        QTest::addColumn<double>("delta");
        QTest::newRow("in at the centre") << 1.0 << 0.5 << 0.5 << -300.0;
        QTest::newRow("in at a corner") << 1.0 << 0.1 << 0.8 << -500.0;
        QTest::newRow("further in") << 2.0 << 0.7 << 0.3 << -200.0;
        QTest::newRow("out a little") << 4.0 << 0.4 << 0.6 << 100.0;
    }
    // An offset of p * (1 - scale) puts image fraction p under frame fraction p, and for p within
    // 0 to 1 it always lies in the allowed range. The wheel step must then change the scale and
    // leave that image point where it was.
    void wheelKeepsThePointUnderThePointer()
    {
        QFETCH(double, startScale);
        QFETCH(double, px);
        QFETCH(double, py);
        QFETCH(double, delta);
        // Start from a zoom centred on the same pointer, so no offset is clamped on the way.
        ZoomState start = viewerzoom::clamped({startScale, px * (1 - startScale), py * (1 - startScale)});
        const ZoomState next = viewerzoom::wheel(start, px, py, delta);
        // The scale changes by a factor, not a sum: a delta of -300 from 1.0 gives exp(0.48),
        // about 1.616.
        QVERIFY(std::abs(next.scale - startScale * std::exp(-delta * 0.0016)) < 1e-9);
        const QPointF before = imagePointUnder(start, px, py);
        const QPointF after = imagePointUnder(next, px, py);
        QVERIFY(std::abs(before.x() - after.x()) < 1e-9);
        QVERIFY(std::abs(before.y() - after.y()) < 1e-9);
    }

    // The raw results lie outside the range or next to its lower end: 5 * exp(8) is capped at 6,
    // 1.5 * exp(-1.6) is about 0.30 and goes up to 1, and 1.0005 with no delta still becomes
    // exactly 1.
    void wheelLimits_data()
    {
        QTest::addColumn<double>("startScale");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("scale");
        QTest::newRow("never beyond 6") << 5.0 << -5000.0 << 6.0;
        QTest::newRow("out to fitted snaps") << 1.5 << 1000.0 << 1.0;
        QTest::newRow("just above 1.001 snaps") << 1.0005 << 0.0 << 1.0;
        QTest::newRow("out from fitted stays fitted") << 1.0 << 200.0 << 1.0;
    }
    void wheelLimits()
    {
        QFETCH(double, startScale);
        QFETCH(double, delta);
        QFETCH(double, scale);
        const ZoomState next = viewerzoom::wheel(viewerzoom::clamped({startScale, -0.2, -0.3}), 0.9, 0.9, delta);
        QCOMPARE(next.scale, scale);
        if (scale == 1.0) {
            // Fitted means the whole default state, so the offsets must return to zero too and not
            // only the scale.
            QCOMPARE(next, ZoomState{});
        }
        // The scaled image spans nx to nx + scale and must cover the frame from 0 to 1. That
        // bounds the offset by -(scale - 1) and 0, which at scale 6 is -5 to 0.
        QVERIFY(next.nx <= 0 && next.nx >= -(next.scale - 1));
        QVERIFY(next.ny <= 0 && next.ny >= -(next.scale - 1));
    }

    // All rows start at scale 3 with both offsets at -0.5, where the allowed range is -2 to 0. A
    // move of 1.0 would give 0.5 and stops at 0; a move of -5.0 would give -5.5 and stops at -2.
    void panIsClamped_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("nx");
        QTest::addColumn<double>("ny");
        QTest::newRow("inside") << -0.2 << -0.1 << -0.7 << -0.6;
        QTest::newRow("past the left") << 1.0 << 0.0 << 0.0 << -0.5;
        QTest::newRow("past the right") << -5.0 << -5.0 << -2.0 << -2.0;
    }
    void panIsClamped()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, nx);
        QFETCH(double, ny);
        const ZoomState next = viewerzoom::pan({3, -0.5, -0.5}, dx, dy);
        QVERIFY(std::abs(next.nx - nx) < 1e-12);
        QVERIFY(std::abs(next.ny - ny) < 1e-12);
    }

    void minimapShowsTheVisiblePart()
    {
        // The visible part starts at minus the offset divided by the scale and has sides of 1 /
        // scale: 0.5 / 2 is 0.25, 1 / 2 is 0.5, and the sides are 0.5.
        QCOMPARE(viewerzoom::visiblePart({2, -0.5, -1}), QRectF(0.25, 0.5, 0.5, 0.5));
        QCOMPARE(viewerzoom::visiblePart({}), QRectF(0, 0, 1, 1));
    }

    // The return value of escape() tells whether there was a zoom to reset. It is false on a
    // fitted view, so a caller can then let the key do something else.
    void escapeResetsZoomFirst()
    {
        ViewerZoom zoom;
        QVERIFY(!zoom.escape());
        zoom.wheel(0.5, 0.5, -400);
        QVERIFY(zoom.zoomed());
        zoom.pan(0.1, 0.1);
        QVERIFY(zoom.escape());
        QVERIFY(!zoom.zoomed());
        QCOMPARE(zoom.nx(), 0.0);
        // Unzoomed, a drag does not move anything.
        zoom.pan(-0.3, -0.3);
        QCOMPARE(zoom.nx(), 0.0);
    }

    // A longer side above 4096 is brought down to 4096 and the other side follows by the same
    // factor, so 8192 x 1000 is halved to 4096 x 500. Smaller images keep their size, and an empty
    // one still gives a mask of one pixel.
    void maskSizeKeepsLongSideWithinLimit_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("mask");
        QTest::newRow("small") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("at the limit") << QSize(4096, 4096) << QSize(4096, 4096);
        QTest::newRow("huge") << QSize(20000, 20000) << QSize(4096, 4096);
        QTest::newRow("wide") << QSize(8192, 1000) << QSize(4096, 500);
        QTest::newRow("empty") << QSize(0, 0) << QSize(1, 1);
    }
    void maskSizeKeepsLongSideWithinLimit()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, mask);
        QCOMPARE(MaskLayer::maskSize(image), mask);
    }

    void strokesPaintEraseAndUndo()
    {
        MaskLayer layer(QSize(200, 100));
        QVERIFY(layer.isEmpty());
        layer.beginStroke({20, 50}, MaskLayer::Tool::Brush, 10, 0);
        layer.strokeTo({180, 50});
        QVERIFY(layer.endStroke());
        QCOMPARE(coverageAt(layer, 100, 50), 255);
        QCOMPARE(coverageAt(layer, 100, 60), 0);
        // A press without a move still paints one dab and counts as a step. At 20 wide around x
        // 100 it clears the middle of the line but leaves x 150 alone.
        layer.beginStroke({100, 50}, MaskLayer::Tool::Eraser, 20, 0);
        layer.endStroke();
        QCOMPARE(coverageAt(layer, 100, 50), 0);
        QCOMPARE(coverageAt(layer, 150, 50), 255);
        // The index counts the steps now applied, so it falls with undo, while undone steps stay
        // available for redo.
        QCOMPARE(layer.index(), 2);
        layer.undo();
        QCOMPARE(coverageAt(layer, 100, 50), 255);
        layer.undo();
        QVERIFY(layer.isEmpty());
        QVERIFY(!layer.canUndo());
        layer.redo();
        QCOMPARE(coverageAt(layer, 100, 50), 255);
        // A new step drops what could be redone.
        layer.fill();
        QVERIFY(!layer.canRedo());
        // After the redo only the brush stroke is applied. The fill takes the place of the undone
        // eraser step, leaving two steps and not three.
        QCOMPARE(layer.stepCount(), 2);
    }

    void softBrushFadesAtItsEdge()
    {
        MaskLayer layer(QSize(200, 200));
        layer.beginStroke({100, 100}, MaskLayer::Tool::Brush, 60, 1);
        layer.endStroke();
        // Fully soft, only the very centre is whole; the dab's pixel grid puts it a fraction off.
        QVERIFY(coverageAt(layer, 100, 100) >= 245);
        // Half of the width is 30, yet 45 pixels from the centre is still partly covered: softness
        // spreads the edge beyond the nominal width, and the fade has ended by 70.
        const int edge = coverageAt(layer, 100, 100 + 45);
        QVERIFY2(edge > 0 && edge < 255, qPrintable(QString::number(edge)));
        QCOMPARE(coverageAt(layer, 100, 100 + 70), 0);
    }

    // The canvas paints a frame's moves together; that must give what painting them one by one does.
    void movesTogetherPaintAsOneByOne_data()
    {
        QTest::addColumn<bool>("eraser");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("softness");
        QTest::addColumn<int>("tolerance"); // largest difference in coverage allowed at any pixel
        // A hard brush has to match exactly. Soft ones may differ by a few levels out of 255, with
        // more room for the wide edge.
        QTest::newRow("hard brush") << false << 30.0 << 0.0 << 0;
        QTest::newRow("soft brush, narrow edge") << false << 40.0 << 0.3 << 2;
        QTest::newRow("soft brush, wide edge") << false << 400.0 << 1.0 << 3;
        QTest::newRow("soft eraser, wide edge") << true << 400.0 << 1.0 << 3;
    }
    void movesTogetherPaintAsOneByOne()
    {
        QFETCH(bool, eraser);
        QFETCH(double, width);
        QFETCH(double, softness);
        QFETCH(int, tolerance);
        const auto tool = eraser ? MaskLayer::Tool::Eraser : MaskLayer::Tool::Brush;
        QList<QPointF> moves;
        // The points run along a curve around (300, 300). The stroke begins at (500, 300), which
        // is the same formula at i = 0.
        for (int i = 1; i <= 12; ++i)
            moves.append({300 + 200 * std::cos(i / 4.0), 300 + 150 * std::sin(i / 3.0)});
        const auto painted = [&](bool together) {
            auto layer = std::make_unique<MaskLayer>(QSize(640, 600));
            // An eraser can only show its effect on covered pixels, so its mask is filled first.
            if (eraser)
                layer->fill();
            layer->beginStroke({500, 300}, tool, width, softness);
            if (together) {
                // The moves arrive as a batch of 5 and one of 7, so the second batch must carry on
                // from where the first one stopped.
                layer->strokeThrough(moves.mid(0, 5));
                layer->strokeThrough(moves.mid(5));
            } else {
                for (const QPointF &point : moves)
                    layer->strokeTo(point);
            }
            layer->endStroke();
            // A deep copy, because the layer is destroyed when the lambda returns.
            return layer->coverage().copy();
        };
        const QImage oneByOne = painted(false);
        const QImage together = painted(true);
        int largest = 0;
        qint64 changed = 0;
        for (int y = 0; y < oneByOne.height(); ++y) {
            for (int x = 0; x < oneByOne.width(); ++x) {
                const int a = oneByOne.constScanLine(y)[x];
                largest = std::max(largest, std::abs(a - int(together.constScanLine(y)[x])));
                // Counts pixels the stroke altered: below 255 on the filled mask, above 0 on the
                // empty one.
                changed += eraser ? a < 255 : a > 0;
            }
        }
        QVERIFY2(largest <= tolerance, qPrintable(QString::number(largest)));
        // The path was painted at all (a blank pair would agree too).
        QVERIFY(changed > 10000);
    }

    void softStrokesAreEvenAlongTheirPath()
    {
        // Dabs follow the path at a fixed spacing however the moves split it.
        MaskLayer one(QSize(400, 100));
        one.beginStroke({20, 50}, MaskLayer::Tool::Brush, 40, 0.8);
        one.strokeTo({380, 50});
        one.endStroke();
        MaskLayer many(QSize(400, 100));
        many.beginStroke({20, 50}, MaskLayer::Tool::Brush, 40, 0.8);
        // The loop already ends on 380 (23 + 3 * 119), so the extra call after it is a move of no
        // length, which must not disturb the stroke.
        for (int x = 23; x <= 380; x += 3)
            many.strokeTo({double(x), 50});
        many.strokeTo({380, 50});
        many.endStroke();
        // Stays 40 pixels away from both ends of the stroke, where the soft caps fade. The lower
        // bound of 200 catches gaps that both strokes might have in common.
        for (int x = 60; x < 340; x += 7) {
            QVERIFY2(std::abs(coverageAt(one, x, 50) - coverageAt(many, x, 50)) <= 24, qPrintable(QString::number(x)));
            QVERIFY(coverageAt(many, x, 50) >= 200);
        }
    }

    void invertComplementsSoftEdges()
    {
        MaskLayer layer(QSize(50, 50));
        layer.beginStroke({25, 25}, MaskLayer::Tool::Brush, 20, 1);
        layer.endStroke();
        const QImage before = layer.coverage().copy();
        layer.invert();
        // Row 25 runs through the centre of the dab, so it holds partial values as well as the
        // extremes. A value of 100 must become 155, not snap to 0 or 255.
        for (int x = 0; x < 50; ++x)
            QCOMPARE(coverageAt(layer, x, 25), 255 - before.constScanLine(25)[x]);
    }

    // Tiles of one value (empty, or fully painted) keep that value only, and come back exactly.
    void uniformTilesKeepNoPixels_data()
    {
        QTest::addColumn<bool>("filledFirst");
        QTest::newRow("on an empty mask") << false;
        QTest::newRow("on a filled mask") << true;
    }
    void uniformTilesKeepNoPixels()
    {
        QFETCH(bool, filledFirst);
        MaskLayer layer(QSize(1000, 700));
        if (filledFirst)
            layer.fill();
        const QImage before = layer.coverage().copy();
        // The count before the stroke is the index the stroke will get: 0 on the empty mask, 1
        // when the fill came first.
        const int step = layer.stepCount();
        layer.beginStroke({100, 100}, filledFirst ? MaskLayer::Tool::Eraser : MaskLayer::Tool::Brush, 120, 1);
        layer.strokeTo({900, 600});
        layer.endStroke();
        const QImage after = layer.coverage().copy();
        QVERIFY(after != before);
        const MaskLayer::Step &stroke = layer.step(step);
        QVERIFY(stroke.tiles.size() >= 6);
        for (const auto &tile : stroke.tiles) {
            // The step keeps what the tile held before the stroke, so the value is 255 under the
            // eraser and 0 under the brush, even though the layer itself has changed.
            QCOMPARE(tile.uniform, filledFirst ? 255 : 0);
            QVERIFY(tile.raw.isNull() && tile.packed.isEmpty());
        }
        layer.undo();
        QCOMPARE(layer.coverage(), before);
        layer.redo();
        QCOMPARE(layer.coverage(), after);
    }

    void packedStepsRestoreExactly()
    {
        // A start with detail everywhere, so what the stroke covers is kept as pixels.
        QImage start(1024, 1024, QImage::Format_Grayscale8);
        for (int y = 0; y < start.height(); ++y) {
            // Neighbouring pixels in a row differ by 7 modulo 256, so a tile cannot be reduced to
            // a single value.
            for (int x = 0; x < start.width(); ++x)
                start.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
        }
        MaskLayer layer(QSize(1024, 1024), start);
        const QImage initial = layer.coverage().copy();
        layer.beginStroke({10, 10}, MaskLayer::Tool::Brush, 30, 0.5);
        layer.strokeTo({290, 200});
        layer.endStroke();
        const QImage painted = layer.coverage().copy();
        // Ending a stroke leaves its step unpacked. Packing takes two calls: packed() makes a
        // packed copy without changing the layer, and storePacked() puts it in the history if it
        // still fits.
        QVERIFY(!layer.step(0).packed());
        // Only the tiles the stroke touched are kept.
        QVERIFY(layer.step(0).tiles.size() <= 4);
        const MaskLayer::Step packed = MaskLayer::packed(layer.step(0));
        QVERIFY(packed.packed());
        QVERIFY(!packed.tiles.first().packed.isEmpty());
        // A packed tile holds no more memory than its packed bytes.
        for (const auto &tile : packed.tiles)
            QVERIFY2(tile.packed.capacity() <= tile.packed.size() + 16, qPrintable(QString::number(tile.packed.capacity())));
        layer.storePacked(0, packed);
        QVERIFY(layer.step(0).packed());
        layer.undo();
        QCOMPARE(layer.coverage(), initial);
        // A packing result of the step before it was undone no longer fits it.
        layer.storePacked(0, packed);
        // After the undo, the step holds the painted pixels that redo needs. Accepting the old
        // result, which holds the pixels from before the stroke, would make redo bring back the
        // wrong image.
        QVERIFY(!layer.step(0).packed());
        layer.storePacked(0, MaskLayer::packed(layer.step(0)));
        QVERIFY(layer.step(0).packed());
        layer.redo();
        QCOMPARE(layer.coverage(), painted);
        // Goes round once more, now that the packed data has been used, to show that the step
        // rebuilt by the redo is exact as well.
        layer.undo();
        layer.redo();
        QCOMPARE(layer.coverage(), painted);
    }

    // The release commits the mask to the editor, at the image's 400 x 200 and not the item's 100
    // x 50. Undoing the fill leaves the stroke committed; undoing the stroke too must remove the
    // mask altogether, not commit a blank one. The stroke, the fill and both undos each announce a
    // history change, hence at least 4 signals.
    void undoToTheStartCommitsNone()
    {
        EditorProvider editor(nullptr, nullptr);
        MaskCanvas canvas;
        canvas.setSize({100, 50});
        canvas.setImageSize({400, 200});
        canvas.setEditor(&editor);
        QSignalSpy history(&canvas, &MaskCanvas::historyChanged);
        press(canvas, QEvent::MouseButtonPress, {10, 10});
        press(canvas, QEvent::MouseMove, {60, 30});
        press(canvas, QEvent::MouseButtonRelease, {60, 30});
        QVERIFY(editor.hasAreaMask());
        QCOMPARE(editor.areaMask().size(), QSize(400, 200));
        QVERIFY(canvas.canUndo());
        canvas.fill();
        canvas.undo();
        QVERIFY(editor.hasAreaMask());
        canvas.undo();
        QVERIFY(!editor.hasAreaMask());
        QVERIFY(!canvas.canUndo());
        QVERIFY(canvas.canRedo());
        QVERIFY(history.count() >= 4);
    }

    // A right press and release must leave the layer blank and commit nothing to the editor.
    void otherButtonsNeverPaint()
    {
        EditorProvider editor(nullptr, nullptr);
        MaskCanvas canvas;
        canvas.setSize({100, 100});
        canvas.setImageSize({100, 100});
        canvas.setEditor(&editor);
        press(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
        press(canvas, QEvent::MouseButtonRelease, {50, 50}, Qt::RightButton);
        QVERIFY(canvas.layer()->isEmpty());
        QVERIFY(!editor.hasAreaMask());
    }

    // The mask is kept in image pixels, so a new item size changes only how pointer positions and
    // brush width convert, never what is already painted.
    void resizingKeepsStrokesExact()
    {
        EditorProvider editor(nullptr, nullptr);
        MaskCanvas canvas;
        canvas.setSize({200, 100});
        canvas.setImageSize({800, 400});
        canvas.setEditor(&editor);
        editor.setBrushSize(8);
        press(canvas, QEvent::MouseButtonPress, {20, 50});
        press(canvas, QEvent::MouseMove, {180, 50});
        press(canvas, QEvent::MouseButtonRelease, {180, 50});
        // Copied before the resizes, to compare with afterwards. The line runs along image row 200
        // with a half width of 16, so 14 rows below it is covered and 18 is not.
        const QImage painted = canvas.layer()->coverage().copy();
        // On the 200-wide item a brush of 8 screen pixels is 32 image pixels wide.
        QCOMPARE(coverageAt(*canvas.layer(), 400, 200 + 14), 255);
        QCOMPARE(coverageAt(*canvas.layer(), 400, 200 + 18), 0);
        canvas.setSize({333, 167});
        canvas.setSize({90, 45});
        QCOMPARE(canvas.layer()->coverage(), painted);
        // The same on-screen brush on a larger item covers fewer image pixels.
        canvas.setSize({400, 200});
        // Image pixels per item pixel are 800 / 400 = 2, so the brush of 8 covers 16. At a screen
        // scale of 2 the item spans 800 screen pixels and the brush covers 8.
        QCOMPARE(canvas.brushWidth(), 16.0);
        canvas.setScreenScale(2);
        QCOMPARE(canvas.brushWidth(), 8.0);
    }

    void newEpochStartsEmpty()
    {
        EditorProvider editor(nullptr, nullptr);
        MaskCanvas canvas;
        canvas.setSize({100, 100});
        canvas.setImageSize({100, 100});
        canvas.setEditor(&editor);
        canvas.fill();
        QVERIFY(editor.hasAreaMask());
        // A canvas made again (the view came back) starts from the committed mask.
        MaskCanvas again;
        again.setSize({100, 100});
        again.setImageSize({100, 100});
        again.setEditor(&editor);
        QVERIFY(!again.layer()->isEmpty());
        // Only the mask comes back from the editor. The history belongs to the canvas that made
        // it, so the new one has nothing to undo.
        QVERIFY(!again.canUndo());
    }
};

// Supplies main(), which creates the application object before the tests run. The moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(MaskZoomTest)
#include "tst_maskzoom.moc"
