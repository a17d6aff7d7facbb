import QtQuick
import QtQuick.Shapes
import Zorv.Core
import Zorv.ImageEditor

// The brush as it will paint, shown while a slider moves and for 800 ms after the last change.
Item {
    id: preview
    property int size: 48
    property real softness: 0
    width: 200
    height: 60
    visible: opacity > 0
    opacity: 0

    function show() {
        opacity = 1
        hide.restart()
    }

    Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
    Timer { id: hide; interval: 800; onTriggered: preview.opacity = 0 }

    // The disc at the brush's true size, its edge blurred over softness × size × 0.25 pixels as the
    // stroke's would be. A large brush draws past the panel's row for the moment it shows.
    Shape {
        id: disc
        objectName: "brushPreview"
        readonly property real radius: preview.size / 2
        readonly property real blur: preview.softness * preview.size * 0.25
        readonly property real outer: radius + blur
        readonly property color ink: Qt.rgba(93 / 255, 210 / 255, 1, 1)
        anchors.centerIn: parent
        width: 2 * outer
        height: 2 * outer
        z: 1

        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: disc.outer
                centerY: disc.outer
                centerRadius: disc.outer
                focalX: disc.outer
                focalY: disc.outer
                GradientStop { position: 0; color: disc.ink }
                GradientStop { position: disc.outer > 0 ? Math.max(0, disc.radius - disc.blur) / disc.outer : 1; color: disc.ink }
                GradientStop { position: disc.outer > 0 ? disc.radius / disc.outer : 1; color: Qt.rgba(disc.ink.r, disc.ink.g, disc.ink.b, 0.5) }
                GradientStop { position: 1; color: Qt.rgba(disc.ink.r, disc.ink.g, disc.ink.b, disc.blur > 0 ? 0 : 1) }
            }
            PathAngleArc {
                centerX: disc.outer
                centerY: disc.outer
                radiusX: disc.outer
                radiusY: disc.outer
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
}
