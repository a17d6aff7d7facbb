/*
 * Checks the radial glow at three levels: the colour computed at a point of the radius, the
 * vertices built from it, and the pixels that reach a window. Stops given as variant maps first go
 * through gradientStops, and its result feeds colourAt, bandEdges and fill, so the tests follow
 * the same path by calling those static functions directly. The last test sets the stops on a real
 * item and grabs the window, with the software renderer chosen once before any window exists.
 */
#include "radialglow.h"

#include <QQuickWindow>
#include <QSGGeometry>
#include <QTest>

#include <cmath>

using namespace zorv;

namespace {

// The colour is a QVariant so that a row can pass an invalid one and test a stop without a colour.
QVariantMap stop(double position, const QVariant &colour)
{
    return {{"position", position}, {"color", colour}};
}

} // namespace

class RadialGlowTest : public QObject {
    Q_OBJECT
private slots:
    // The graphics API has to be chosen before the first window is created; the software renderer
    // also lets the test run without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void colourAlongTheRadius_data()
    {
        QTest::addColumn<QVariantList>("stops");
        QTest::addColumn<double>("position");
        QTest::addColumn<QColor>("expected");
        const QVariantList fade{stop(0, QColor(255, 0, 0)), stop(1, QColor(255, 0, 0, 0))};
        QTest::newRow("centre") << fade << 0.0 << QColor(255, 0, 0);
        // A fade to transparent keeps its hue all the way.
        QTest::newRow("halfway out") << fade << 0.5 << QColor(255, 0, 0, 128);
        QTest::newRow("rim") << fade << 1.0 << QColor(0, 0, 0, 0);
        // Halfway between red and blue each channel is 255 × 0.5 = 127.5, hence 128 and the
        // tolerance of one in the check.
        QTest::newRow("two colours") << QVariantList{stop(0, QColor(255, 0, 0)), stop(1, QColor(0, 0, 255))} << 0.5
                                     << QColor(128, 0, 128);
        // Given last stop first, so they must be sorted. At 0.25 red is 255 × 0.75 = 191 and blue
        // 255 × 0.25 = 64.
        QTest::newRow("stops out of order") << QVariantList{stop(1, QColor(0, 0, 255)), stop(0, QColor(255, 0, 0))}
                                            << 0.25 << QColor(191, 0, 64);
        QTest::newRow("before the first stop") << QVariantList{stop(0.4, QColor(0, 255, 0)), stop(1, QColor(0, 0, 255))}
                                               << 0.1 << QColor(0, 255, 0);
        // A position of 3 is brought back to 1, so the rim is fully blue. Left at 3, the rim would
        // be only a third of the way and mostly green.
        QTest::newRow("a stop beyond the rim counts at it")
            << QVariantList{stop(0, QColor(0, 255, 0)), stop(3, QColor(0, 0, 255))} << 1.0 << QColor(0, 0, 255);
        // With the middle stop gone, 0.5 is halfway along the fade from opaque to transparent
        // green, so the alpha is 128 and the hue does not move.
        QTest::newRow("a stop without a colour is left out")
            << QVariantList{stop(0, QColor(0, 255, 0)), stop(0.5, QVariant()), stop(1, QColor(0, 255, 0, 0))} << 0.5
            << QColor(0, 255, 0, 128);
        QTest::newRow("no stops") << QVariantList{} << 0.5 << QColor(0, 0, 0, 0);
    }

    void colourAlongTheRadius()
    {
        QFETCH(QVariantList, stops);
        QFETCH(double, position);
        QFETCH(QColor, expected);
        const QColor colour = RadialGlow::colourAt(RadialGlow::gradientStops(stops), position);
        // A fully transparent colour looks the same whatever its hue, so it is turned into the one
        // the rows expect.
        const QColor seen = colour.alpha() == 0 ? QColor(0, 0, 0, 0) : colour;
        QVERIFY2(std::abs(seen.red() - expected.red()) <= 1 && std::abs(seen.green() - expected.green()) <= 1
                     && std::abs(seen.blue() - expected.blue()) <= 1 && std::abs(seen.alpha() - expected.alpha()) <= 1,
                 qPrintable(seen.name(QColor::HexArgb) + u" instead of "_qs + expected.name(QColor::HexArgb)));
    }

    // The triangles cover the ellipse of the box, premultiplied, bright at the centre and gone
    // at the rim.
    void geometry()
    {
        const QGradientStops gradient =
            RadialGlow::gradientStops({stop(0, QColor(100, 200, 50, 128)), stop(1, QColor(100, 200, 50, 0))});
        // Starts with no vertices at all: fill has to allocate what it needs.
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        // Neither square nor at the origin, so swapped radii or a forgotten offset would put
        // vertices outside the ellipse. The centre is (160, 120), with radii 150 and 100.
        const QRectF box(10, 20, 300, 200);
        RadialGlow::fill(&geometry, box, gradient);
        // Two stops: one band from the centre to the rim.
        QCOMPARE(RadialGlow::bandEdges(gradient), (QList<double>{0.0, 1.0}));
        // Two vertices for each of segments + 1 steps round the ellipse; the extra step comes back
        // to the first direction and closes the ring.
        QCOMPARE(geometry.vertexCount(), (RadialGlow::segments + 1) * 2);
        const auto *vertices = geometry.vertexDataAsColoredPoint2D();
        QCOMPARE(QPointF(vertices[0].x, vertices[0].y), box.center());
        QCOMPARE(int(vertices[0].a), 128);
        QCOMPARE(int(vertices[0].g), 100); // 200 × 128 / 255
        double farthest = 0;
        for (int i = 0; i < geometry.vertexCount(); ++i) {
            // Scaled by the radii, the ellipse becomes the unit circle: the point (310, 120) gives
            // (310 − 160) / 150 = 1, exactly the rim.
            const double dx = (vertices[i].x - box.center().x()) / (box.width() / 2);
            const double dy = (vertices[i].y - box.center().y()) / (box.height() / 2);
            const double reach = std::hypot(dx, dy);
            QVERIFY2(reach <= 1.0001, qPrintable(QString::number(reach)));
            // In premultiplied colours no channel can exceed the alpha; one that did would glow
            // too brightly when blended.
            QVERIFY(vertices[i].r <= vertices[i].a && vertices[i].g <= vertices[i].a && vertices[i].b <= vertices[i].a);
            if (reach > 0.9999)
                QCOMPARE(int(vertices[i].a), 0);
            farthest = std::max(farthest, reach);
        }
        // Without this, a shape too small to reach the rim would pass every check in the loop.
        QVERIFY(farthest > 0.9999);
    }

    void bandsMeetAtTheStops_data()
    {
        QTest::addColumn<QVariantList>("stops");
        QTest::addColumn<QList<double>>("edges");
        // One tint for all stops: the edges depend on the positions alone.
        const QColor tint(10, 20, 30);
        QTest::newRow("four stops") << QVariantList{stop(0, tint), stop(0.26, tint), stop(0.55, tint), stop(1, tint)}
                                    << QList<double>{0.0, 0.26, 0.55, 1.0};
        // The centre and the rim are edges even when no stop lies there, so the bands still cover
        // the whole radius.
        QTest::newRow("inner stops only") << QVariantList{stop(0.3, tint), stop(0.6, tint)}
                                          << QList<double>{0.0, 0.3, 0.6, 1.0};
        // Two stops at one position make a single edge; two edges would enclose a band of no
        // width.
        QTest::newRow("repeated stop") << QVariantList{stop(0, tint), stop(0.5, tint), stop(0.5, tint), stop(1, tint)}
                                       << QList<double>{0.0, 0.5, 1.0};
        QTest::newRow("none") << QVariantList{} << QList<double>{0.0, 1.0};
    }

    void bandsMeetAtTheStops()
    {
        QFETCH(QVariantList, stops);
        QFETCH(QList<double>, edges);
        const QGradientStops gradient = RadialGlow::gradientStops(stops);
        QCOMPARE(RadialGlow::bandEdges(gradient), edges);
        QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        RadialGlow::fill(&geometry, QRectF(0, 0, 100, 100), gradient);
        // Each pair of neighbouring edges makes one band: four edges give three bands, and no
        // stops at all still give one.
        QCOMPARE(geometry.vertexCount(), int(edges.size() - 1) * (RadialGlow::segments + 1) * 2);
        // Where one band ends the next begins, on the same point: no sliver between them.
        const auto *vertices = geometry.vertexDataAsColoredPoint2D();
        const int perBand = (RadialGlow::segments + 1) * 2;
        for (int band = 1; band < int(edges.size() - 1); ++band) {
            // The last vertex before the boundary and the first after it. In a triangle strip,
            // this repeated point leaves the triangles that join two bands without any area.
            const auto &last = vertices[band * perBand - 1];
            const auto &first = vertices[band * perBand];
            QCOMPARE(QPointF(last.x, last.y), QPointF(first.x, first.y));
        }
    }

    // The software renderer, which draws no custom geometry, shows the glow all the same.
    void drawnByTheSoftwareRenderer()
    {
        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(200, 200);
        // The window's content item is its parent and deletes it with the window.
        auto *glow = new RadialGlow(window.contentItem());
        glow->setSize(QSizeF(200, 200));
        glow->setStops({stop(0, QColor(255, 255, 255)), stop(1, QColor(255, 255, 255, 0))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabWindow();
        QVERIFY(!image.isNull());
        // Positions are taken from the image, not from the 200 × 200 asked for, since a grab is
        // larger on a scaled screen. A quarter of the width, checked below, is halfway from the
        // rim to the centre and so must be dimmer.
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        QVERIFY2(qGray(centre) > 200, qPrintable(QString::number(qGray(centre))));
        QVERIFY(qGray(image.pixel(image.width() / 4, image.height() / 2)) < qGray(centre));
        // The corner lies about 139 from the centre while the radius is 100, so the black
        // background must show there untouched.
        QCOMPARE(qGray(image.pixel(2, 2)), 0);
    }
};

QTEST_MAIN(RadialGlowTest)
#include "tst_radialglow.moc"
