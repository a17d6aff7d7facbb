// The closing sweep's mask, drawn on screen: over only part of the window it still shows the
// window-sized picture at the right place, inside its circle only.
#include "pagemodules.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

namespace {

// A picture red on its left half and blue on its right, captured once and masked by a circle of
// radius 60 around (120, 100), the effect covering the square (60, 40)-(180, 160) alone.
const char *scene = R"(
import QtQuick
import Zorv.Shell
Item {
    width: 200; height: 200
    Item {
        id: picture
        anchors.fill: parent
        Rectangle { width: 100; height: 200; color: "#ff0000" }
        Rectangle { x: 100; width: 100; height: 200; color: "#0000ff" }
    }
    ShaderEffectSource {
        id: still
        anchors.fill: parent
        sourceItem: picture
        live: false
        hideSource: true
        visible: false
    }
    CircleMask {
        x: 60; y: 40; width: 120; height: 120
        window: Qt.size(200, 200)
        property variant source: still
        centre: Qt.point(120, 100)
        radius: 60
        feather: 2
    }
}
)";

} // namespace

class CircleMaskTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { zorv::registerPageModules(); }

    void drawsThePictureInsideItsCircle_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("inside, left half") << QPoint(70, 100) << QColor(255, 0, 0);
        // Sampled by the effect's own coordinates this point would read the left half.
        QTest::newRow("inside, just right of the middle") << QPoint(105, 100) << QColor(0, 0, 255);
        QTest::newRow("inside, near the bottom") << QPoint(120, 155) << QColor(0, 0, 255);
        QTest::newRow("in the square, outside the circle") << QPoint(65, 45) << QColor(0, 0, 0);
        QTest::newRow("outside the square") << QPoint(20, 100) << QColor(0, 0, 0);
    }

    void drawsThePictureInsideItsCircle()
    {
        QFETCH(QPoint, point);
        QFETCH(QColor, colour);
        QQuickView view;
        view.setColor(Qt::black);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData(scene, QUrl());
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, root); // the view owns it from here
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QImage frame;
        QTRY_VERIFY((frame = view.grabWindow()).width() >= 200);
        const qreal scale = qreal(frame.width()) / 200;
        const QColor seen = frame.pixelColor(int(point.x() * scale), int(point.y() * scale));
        QVERIFY2(qAbs(seen.red() - colour.red()) <= 8 && qAbs(seen.green() - colour.green()) <= 8
                     && qAbs(seen.blue() - colour.blue()) <= 8,
                 qPrintable(QStringLiteral("%1 at (%2, %3)").arg(seen.name()).arg(point.x()).arg(point.y())));
    }
};

QTEST_MAIN(CircleMaskTest)
#include "tst_circlemask.moc"
