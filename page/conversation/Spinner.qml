import QtQuick
import QtQuick.Shapes
import Zorv.Core

// A turning arc over a faint ring: work under way.
Item {
    id: spinner
    property color color: Theme.accent
    property real lineWidth: 2
    property bool running: true

    implicitWidth: 16
    implicitHeight: 16

    Shape {
        id: ring
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.18)
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.width / 2 - spinner.lineWidth; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.width / 2 - spinner.lineWidth; radiusY: radiusX
                startAngle: -90; sweepAngle: 110
            }
        }
    }

    RotationAnimator {
        target: ring
        from: 0
        to: 360
        duration: 820
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
