import QtQuick
import QtQuick.Shapes
import Zorv.Core

// A small still drawing of an agent's core in its core theme ({cyan, blue, fadeColor} as
// "#RRGGBBAA" texts, as CoreTheme gives it), for the agents rail. Still on purpose: a rail of
// them must cost nothing between frames.
Item {
    id: preview
    property var theme: ({})
    property bool selected: false
    property bool dimmed: false

    readonly property color cyan: Colors.hex(theme && theme.cyan ? theme.cyan : "#FFFFFFCE")
    readonly property color blue: Colors.hex(theme && theme.blue ? theme.blue : "#30303033")
    readonly property color fadeColor: Colors.hex(theme && theme.fadeColor ? theme.fadeColor : "#00000018")

    implicitWidth: 56
    implicitHeight: 56
    opacity: dimmed ? 0.45 : 1

    Shape {
        id: halo
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: halo.width / 2; centerY: halo.height / 2
                focalX: centerX; focalY: centerY
                centerRadius: halo.width / 2
                GradientStop { position: 0.45; color: Qt.rgba(preview.cyan.r, preview.cyan.g, preview.cyan.b, preview.selected ? 0.42 : 0.24) }
                GradientStop { position: 0.78; color: preview.fadeColor }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc {
                centerX: halo.width / 2; centerY: halo.height / 2
                radiusX: halo.width / 2; radiusY: halo.height / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    // A still orbit, so previews read as the same object as the stage's core.
    Shape {
        id: orbit
        anchors.centerIn: parent
        width: parent.width * 0.9
        height: width
        rotation: -18
        transform: Scale { origin.x: orbit.width / 2; origin.y: orbit.height / 2; yScale: 0.32 }
        ShapePath {
            strokeColor: Qt.rgba(preview.cyan.r, preview.cyan.g, preview.cyan.b, 0.35)
            strokeWidth: 1
            fillColor: "transparent"
            PathAngleArc {
                centerX: orbit.width / 2; centerY: orbit.height / 2
                radiusX: orbit.width / 2 - 1; radiusY: orbit.height / 2 - 1
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Shape {
        id: core
        anchors.centerIn: parent
        width: parent.width * 0.56
        height: width
        ShapePath {
            strokeColor: preview.selected ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(1, 1, 1, 0.2)
            strokeWidth: preview.selected ? 1.5 : 1
            fillGradient: RadialGradient {
                centerX: core.width * 0.5; centerY: core.height * 0.5
                focalX: core.width * 0.36; focalY: core.height * 0.3
                centerRadius: core.width * 0.62
                GradientStop { position: 0.0; color: Qt.lighter(preview.cyan, 1.25) }
                GradientStop { position: 0.35; color: preview.cyan }
                GradientStop { position: 1.0; color: Qt.darker(preview.cyan, 3.2) }
            }
            PathAngleArc {
                centerX: core.width / 2; centerY: core.height / 2
                radiusX: core.width / 2 - 0.5; radiusY: core.height / 2 - 0.5
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: core.width * 0.3; y1: core.height * 0.25
                x2: core.width; y2: core.height
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: preview.blue }
            }
            PathAngleArc {
                centerX: core.width / 2; centerY: core.height / 2
                radiusX: core.width / 2 - 0.5; radiusY: core.height / 2 - 0.5
                startAngle: 0; sweepAngle: 360
            }
        }
    }
}
