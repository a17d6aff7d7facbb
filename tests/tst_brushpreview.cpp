/*
 * Renders the brush preview offline from its QML and reads pixels back to check how wide and how
 * soft the disc is. Each data row gives a size, a softness and the distances from the centre that
 * must be bright or dark. The test loads the component with those values, shows it, grabs the
 * window once and samples that image along two axes.
 */
#include "englishtexts.h"
#include "pagemodules.h"
#include "translator.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace zorv;
using namespace Qt::StringLiterals;

// The brush preview of the image editor: a disc as wide as the brush, its edge fading radially.
class BrushPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt takes the graphics API only before the first QQuickWindow exists, so this cannot move
        // into the test itself.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerPageModules();
    }

    void discIsTrueToSizeAndSoftness_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("softness");
        // Distances from the centre, in pixels, and whether the disc covers them there.
        QTest::addColumn<QList<int>>("covered");
        QTest::addColumn<QList<int>>("clear");
        // Size 160 means a radius of 80: 76 must be covered and 84 clear, leaving four pixels
        // either side for a smoothed edge.
        QTest::newRow("hard, larger than the panel") << 160 << 0.0 << QList<int>{0, 40, 76} << QList<int>{84, 100};
        QTest::newRow("soft") << 160 << 1.0 << QList<int>{0, 30} << QList<int>{124};
    }

    void discIsTrueToSizeAndSoftness()
    {
        QFETCH(int, size);
        QFETCH(double, softness);
        QFETCH(QList<int>, covered);
        QFETCH(QList<int>, clear);
        // Declared before the window so that it outlives the engine that is given its address.
        EnglishTexts texts;
        QQuickView window;
        Translator::provide(window.engine(), &texts);
        window.engine()->addImportPath(u"qrc:/qt/qml"_s);
        // On black, the blue channel tells how strongly the disc covers a pixel.
        window.setColor(Qt::black);
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(400, 400);
        // Initial properties count only if set before the source is loaded.
        window.setInitialProperties({{u"size"_s, size}, {u"softness"_s, softness}});
        window.setSource(QUrl(u"qrc:/qt/qml/Zorv/ImageEditor/BrushPreview.qml"_s));
        QQuickItem *root = window.rootObject();
        QVERIFY2(root, qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
        QMetaObject::invokeMethod(root, "show");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(400);
        const QImage shot = window.grabWindow();
        // Scene coordinates index the image directly, so one unit must equal one pixel. In a 400
        // window the centre is 200, and the farthest sample, 124, lands at 324.
        const QPoint centre = root->mapToScene(QPointF(root->width() / 2, root->height() / 2)).toPoint();
        if (qEnvironmentVariableIsSet("ZORV_TEST_SHOTS"))
            shot.save(qEnvironmentVariable("ZORV_TEST_SHOTS") + u"/brush-%1.png"_s.arg(QTest::currentDataTag()));
        // Along the horizontal and the vertical axis alike: the falloff is round, not sideways.
        for (const QPoint direction : {QPoint(1, 0), QPoint(0, 1)}) {
            for (const int distance : covered)
                QVERIFY2(shot.pixelColor(centre + direction * distance).blue() > 200, qPrintable(u"at %1"_s.arg(distance)));
            for (const int distance : clear)
                QVERIFY2(shot.pixelColor(centre + direction * distance).blue() < 30, qPrintable(u"at %1"_s.arg(distance)));
        }
        if (softness > 0) {
            // Half way down its fade at the brush's own edge, on both axes.
            for (const QPoint direction : {QPoint(1, 0), QPoint(0, 1)}) {
                const int edge = shot.pixelColor(centre + direction * (size / 2)).blue();
                QVERIFY2(edge > 70 && edge < 190, qPrintable(QString::number(edge)));
            }
        }
    }
};

QTEST_MAIN(BrushPreviewTest)
#include "tst_brushpreview.moc"
