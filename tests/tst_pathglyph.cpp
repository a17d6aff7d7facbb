/*
 * Runs zorv::PathGlyph through QtTest in three stages: SVG-style path text read by
 * parsePathData(), its report of whether all the text was read, and the painted result. Parsing is
 * compared with paths built by hand through drawn(), both turned into text by elements(), while
 * arcs are judged by their bounding box. Painting goes to a transparent QImage whose alpha is
 * sampled at chosen pixels, so these tests need no window. A last test counts change signals. The
 * tests share no state: each builds its own paths and glyphs.
 */
#include "pathglyph.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace zorv;

namespace {

// A path written out element by element, to compare with what the reader made.
QPainterPath drawn(const std::function<void(QPainterPath &)> &draw)
{
    // The callback starts from an empty path, and the result is returned by value, so an expected
    // path can be written inline in a data row.
    QPainterPath path;
    draw(path);
    return path;
}

// One word per element, so a failed comparison prints both paths readably. A cubic takes three
// elements: cubicTo(0, 4, 4, 4, 4, 0) becomes "C0,4 c4,4 c4,0", the small c marking the second
// control and the end point.
QString elements(const QPainterPath &path)
{
    QStringList out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const char *kind = e.isMoveTo() ? "M" : e.isLineTo() ? "L" : e.isCurveTo() ? "C" : "c";
        // Four significant digits hide rounding noise between a computed point and one written by
        // hand; a difference beyond them goes unnoticed.
        out << QStringLiteral("%1%2,%3").arg(QLatin1String(kind)).arg(e.x, 0, 'g', 4).arg(e.y, 0, 'g', 4);
    }
    return out.join(u' ');
}

} // namespace

// QtTest runs the private slots as tests. A slot named like another plus "_data" fills a table
// first, and its partner then runs once per row, reading the columns with QFETCH by the names
// given in addColumn.
class PathGlyphTest : public QObject {
    Q_OBJECT
private slots:
    void readsPathData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QPainterPath>("expected");

        // H and V give one coordinate and keep the other: H12 stays at y 3, V8 stays at x 12.
        QTest::newRow("lines, absolute") << "M2 3L10 3H12V8Z" << drawn([](QPainterPath &p) {
            p.moveTo(2, 3);
            p.lineTo(10, 3);
            p.lineTo(12, 3);
            p.lineTo(12, 8);
            p.closeSubpath();
        });
        // Each relative pair counts from the point before it: 4 0 leads from (2, 3) to (6, 3),
        // then 0 5 to (6, 8). The opening m counts from the origin.
        QTest::newRow("relative, pairs after a move are lines") << "m2 3 4 0 0 5h-1v-2" << drawn([](QPainterPath &p) {
            p.moveTo(2, 3);
            p.lineTo(6, 3);
            p.lineTo(6, 8);
            p.lineTo(5, 8);
            p.lineTo(5, 6);
        });
        // After the z the current point is (4, 4), not (8, 8), so l2 2 ends at (6, 6).
        QTest::newRow("a close returns to the subpath's start") << "M4 4h4v4zl2 2" << drawn([](QPainterPath &p) {
            p.moveTo(4, 4);
            p.lineTo(8, 4);
            p.lineTo(8, 8);
            p.closeSubpath();
            p.lineTo(6, 6);
        });
        // Numbers may touch: a second dot or a minus sign begins a new one, so "1.5.5-1-2" reads
        // as 1.5, 0.5, -1, -2. Exponents work with either e or E.
        QTest::newRow("packed numbers") << "M1.5.5-1-2L1e1,2E0" << drawn([](QPainterPath &p) {
            p.moveTo(1.5, 0.5);
            p.lineTo(-1, -2);
            p.lineTo(10, 2);
        });
        // The last control (4, 4) mirrored about the point (4, 0) gives (4, -4) as the new first
        // control. The lower-case s counts its own points from (4, 0), hence (8, -4) and (8, 0).
        QTest::newRow("smooth cubic reflects the last control") << "M0 0C0 4 4 4 4 0s4-4 4 0" << drawn([](QPainterPath &p) {
            p.moveTo(0, 0);
            p.cubicTo(0, 4, 4, 4, 4, 0);
            p.cubicTo(4, -4, 8, -4, 8, 0);
        });
        QTest::newRow("smooth cubic after a line starts at the point") << "M0 0L2 0S4 2 6 0" << drawn([](QPainterPath &p) {
            p.moveTo(0, 0);
            p.lineTo(2, 0);
            p.cubicTo(2, 0, 4, 2, 6, 0);
        });
        // T mirrors the quadratic's own control: (2, 4) about (4, 0) gives (6, -4). QPainterPath
        // stores a quadratic as a cubic, so mirroring the stored control, about (2.67, 2.67),
        // would give a different curve.
        QTest::newRow("quadratic and its smooth follower") << "M0 0Q2 4 4 0T8 0" << drawn([](QPainterPath &p) {
            p.moveTo(0, 0);
            p.quadTo(2, 4, 4, 0);
            p.quadTo(6, -4, 8, 0);
        });
        // Only a curve of the same kind is mirrored. The first control is therefore (4, 0) and not
        // (6, -4), the mirror of the quadratic's control.
        QTest::newRow("smooth cubic after a quadratic starts at the point") << "M0 0Q2 4 4 0S6 2 8 0"
                                                                           << drawn([](QPainterPath &p) {
                                                                                  p.moveTo(0, 0);
                                                                                  p.quadTo(2, 4, 4, 0);
                                                                                  p.cubicTo(4, 0, 6, 2, 8, 0);
                                                                              });
        // The control falls on the current point, which makes the shape straight, yet it must
        // still be added as a curve: the element kinds are compared too.
        QTest::newRow("smooth quadratic after a cubic starts at the point") << "M0 0C0 4 4 4 4 0T8 0"
                                                                           << drawn([](QPainterPath &p) {
                                                                                  p.moveTo(0, 0);
                                                                                  p.cubicTo(0, 4, 4, 4, 4, 0);
                                                                                  p.quadTo(4, 0, 8, 0);
                                                                              });
        // The close moves the point to (0, 0) and forgets the cubic's control; mirroring (4, 4)
        // there would have given (-4, -4).
        QTest::newRow("smooth cubic after a close starts at the point") << "M0 0C0 4 4 4 4 0ZS2 2 4 0"
                                                                       << drawn([](QPainterPath &p) {
                                                                              p.moveTo(0, 0);
                                                                              p.cubicTo(0, 4, 4, 4, 4, 0);
                                                                              p.closeSubpath();
                                                                              p.cubicTo(0, 0, 2, 2, 4, 0);
                                                                          });
        // The second T mirrors a control that was itself implied: (6, -4) about (8, 0) gives (10,
        // 4). The reader has to remember computed controls as well as written ones.
        QTest::newRow("smooth quadratics chain their reflections") << "M0 0Q2 4 4 0T8 0T12 0"
                                                                  << drawn([](QPainterPath &p) {
                                                                         p.moveTo(0, 0);
                                                                         p.quadTo(2, 4, 4, 0);
                                                                         p.quadTo(6, -4, 8, 0);
                                                                         p.quadTo(10, 4, 12, 0);
                                                                     });
        QTest::newRow("arc with a zero radius is a line") << "M1 1a0 3 0 0 1 4 0" << drawn([](QPainterPath &p) {
            p.moveTo(1, 1);
            p.lineTo(5, 1);
        });
        // The lone 5 has no y, so that segment adds nothing, while everything before it is kept.
        QTest::newRow("reading stops at a malformed segment") << "M1 1L4 4L5" << drawn([](QPainterPath &p) {
            p.moveTo(1, 1);
            p.lineTo(4, 4);
        });
        // Reading does not pick up again further on: the valid L0 0 after the unknown letter is
        // ignored too.
        QTest::newRow("reading stops at an unknown command") << "M1 1L4 4X9 9L0 0" << drawn([](QPainterPath &p) {
            p.moveTo(1, 1);
            p.lineTo(4, 4);
        });
        QTest::newRow("empty") << "" << QPainterPath();
        QTest::newRow("numbers before any command") << "3 4L5 5" << QPainterPath();
        // Without a leading move the result is empty, even though a valid move follows later in
        // the text.
        QTest::newRow("not starting with a move") << "L5 5M1 1L2 2" << QPainterPath();
    }

    void readsPathData()
    {
        QFETCH(QString, data);
        QFETCH(QPainterPath, expected);
        const QPainterPath path = PathGlyph::parsePathData(data);
        QCOMPARE(elements(path), elements(expected));
    }

    // Whatever is left out is told, so that a broken icon shows in the log.
    void tellsWhetherAllWasRead_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("complete");
        // Blanks after the last segment do not count as something left unread.
        QTest::newRow("whole") << "M1 1L2 2z " << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("a segment short") << "M1 1L4 4L5" << false;
        QTest::newRow("unknown command") << "M1 1X2 2" << false;
        QTest::newRow("no move first") << "L5 5" << false;
        QTest::newRow("a number first") << "3 4" << false;
        QTest::newRow("something after the last segment") << "M1 1L2 2#" << false;
    }

    void tellsWhetherAllWasRead()
    {
        QFETCH(QString, data);
        QFETCH(bool, complete);
        // Starts as the opposite of the expected answer, so a reader that never writes the flag
        // fails in every row.
        bool told = !complete;
        PathGlyph::parsePathData(data, &told);
        QCOMPARE(told, complete);
    }

    void arcsBendTheWayTheirFlagsSay_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QRectF>("bounds");
        // A half circle of radius 5 from (0, 5) to (10, 5): the sweep flag picks the side.
        QTest::newRow("clockwise goes over the top") << "M0 5A5 5 0 0 1 10 5" << QRectF(0, 0, 10, 5);
        QTest::newRow("counter-clockwise goes under") << "M0 5A5 5 0 0 0 10 5" << QRectF(0, 5, 10, 5);
        // Each flag is a single digit, so "0110" is large arc 0, sweep 1, then x 10.
        QTest::newRow("relative, flags packed") << "M0 5a5 5 0 0110 0" << QRectF(0, 0, 10, 5);
        // A quarter from twelve to three o'clock, the short way or (large arc) the long way round.
        QTest::newRow("small arc") << "M5 0A5 5 0 0 1 10 5" << QRectF(5, 0, 5, 5);
        // Same end points as the row above and the same centre (5, 5); going the other way round
        // passes (0, 5) and (5, 10), so the box is the full circle's.
        QTest::newRow("large arc") << "M5 0A5 5 0 1 0 10 5" << QRectF(0, 0, 10, 10);
        // A radius too small for the two points is scaled up until it reaches.
        QTest::newRow("radius too small") << "M0 5A1 1 0 0 1 10 5" << QRectF(0, 0, 10, 5);
    }

    void arcsBendTheWayTheirFlagsSay()
    {
        QFETCH(QString, data);
        QFETCH(QRectF, bounds);
        const QRectF got = PathGlyph::parsePathData(data).boundingRect();
        // The four edges are compared with a tolerance because QPainterPath has only lines and
        // cubic curves, which approximate a circle without matching it exactly.
        for (const auto &[value, wanted] : {std::pair{got.left(), bounds.left()}, {got.top(), bounds.top()},
                                            {got.right(), bounds.right()}, {got.bottom(), bounds.bottom()}})
            QVERIFY2(std::abs(value - wanted) < 0.05, qPrintable(QStringLiteral("%1 against %2").arg(value).arg(wanted)));
    }

    void paintsThePathScaledFromItsBox_data()
    {
        QTest::addColumn<qreal>("box");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("painted");
        // A 48 px glyph of a line across the middle of its box, with a square below it.
        QTest::newRow("on the line") << 24.0 << "transparent" << QPoint(24, 24) << true;
        QTest::newRow("above the line") << 24.0 << "transparent" << QPoint(24, 14) << false;
        // In a box of 24 the path is doubled at 48 px: the square's corner (8, 16) lands on (16,
        // 32), and the square spans x 16 to 32 and y 32 to 48.
        QTest::newRow("square's outline") << 24.0 << "transparent" << QPoint(16, 32) << true;
        QTest::newRow("inside the square, no fill") << 24.0 << "transparent" << QPoint(24, 38) << false;
        QTest::newRow("inside the square, filled") << 24.0 << "#ff0000" << QPoint(24, 38) << true;
        // In a box of 48 the same path takes the top left quarter.
        QTest::newRow("larger box: line moved up") << 48.0 << "transparent" << QPoint(12, 12) << true;
        QTest::newRow("larger box: nothing at the middle") << 48.0 << "transparent" << QPoint(24, 24) << false;
        // Round caps reach half the line's width past its ends.
        QTest::newRow("round cap past the line's end") << 24.0 << "transparent" << QPoint(7, 24) << true;
        // The line's left end (4, 12) lands at x 8. Pixel 7 is thus reached only by the cap, and
        // pixel 4 lies beyond it.
        QTest::newRow("nothing beyond the cap") << 24.0 << "transparent" << QPoint(4, 24) << false;
    }

    void paintsThePathScaledFromItsBox()
    {
        QFETCH(qreal, box);
        QFETCH(QString, fill);
        QFETCH(QPoint, at);
        QFETCH(bool, painted);
        PathGlyph glyph;
        glyph.setSize(QSizeF(48, 48));
        glyph.setBox(box);
        glyph.setPath(QStringLiteral("M4 12h16M8 16h8v8h-8z"));
        glyph.setLineWidth(2);
        glyph.setFill(QColor(fill));
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it must be cleared before its alpha can mean
        // anything.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter, and with it the drawing, before the pixels are
            // read.
            QPainter painter(&image);
            glyph.paint(&painter);
        }
        // Only coverage is tested, not colour. The threshold of 64 out of 255 lets faint
        // antialiased edges count as unpainted.
        QCOMPARE(qAlpha(image.pixel(at)) > 64, painted);
    }

    void aWideGlyphKeepsItsProportions()
    {
        // Scaled by the shorter side, from the top left corner: a 48 x 24 glyph is its 24 box at 1:1.
        PathGlyph glyph;
        glyph.setSize(QSizeF(48, 24));
        glyph.setPath(QStringLiteral("M4 12h16"));
        glyph.setLineWidth(2);
        QImage image(48, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            glyph.paint(&painter);
        }
        QVERIFY(qAlpha(image.pixel(12, 12)) > 64);
        // At 1:1 the line ends at x 20. Stretched to the full width it would run from 8 to 40, and
        // centred from 16 to 32; both would cover pixel 30.
        QCOMPARE(qAlpha(image.pixel(30, 12)), 0);
        QCOMPARE(qAlpha(image.pixel(12, 6)), 0);
    }

    void changesRepaintAndTell()
    {
        PathGlyph glyph;
        int told = 0;
        // Both signals raise the same counter, so the total of 2 below means one signal per
        // property and none for setting an equal value again.
        connect(&glyph, &PathGlyph::pathChanged, this, [&] { ++told; });
        connect(&glyph, &PathGlyph::colorChanged, this, [&] { ++told; });
        glyph.setPath(QStringLiteral("M0 0h4"));
        glyph.setPath(QStringLiteral("M0 0h4"));
        glyph.setColor(Qt::red);
        glyph.setColor(Qt::red);
        QCOMPARE(told, 2);
        // The implicit width is 16 with no size set and does not follow the path, which is only 4
        // wide.
        QCOMPARE(glyph.implicitWidth(), 16.0);
    }
};

// The class is defined in a .cpp file, so its moc output has to be included below; otherwise the
// Q_OBJECT parts would not link.
QTEST_MAIN(PathGlyphTest)
#include "tst_pathglyph.moc"
