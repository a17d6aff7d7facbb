import QtQuick
import QtQuick.Shapes
import Zorv.Core
import Zorv.Shell

// The core emblem: a glowing sphere in the agent's colours.
Item {
    id: emblem
    property color primary: Theme.accent
    property color secondary: "#4cc9f0"
    property bool pressed: false
    property bool hovered: false
    // "idle", "working" (loading animation), "progress" (success tint) or "disconnected" (alert tint).
    property string coreState: "idle"
    readonly property color tint: coreState === "disconnected" ? Theme.danger
                                  : coreState === "progress" ? "#3ddc97" : primary

    implicitWidth: 74
    implicitHeight: 74

    Shape {
        id: halo
        anchors.fill: parent
        opacity: emblem.hovered ? 0.95 : 0.7
        Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: halo.width / 2; centerY: halo.height / 2
                focalX: centerX; focalY: centerY
                centerRadius: halo.width / 2
                GradientStop { position: 0.55; color: Qt.rgba(emblem.primary.r, emblem.primary.g, emblem.primary.b, 0.45) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc {
                centerX: halo.width / 2; centerY: halo.height / 2
                radiusX: halo.width / 2; radiusY: halo.height / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Shape {
        id: core
        anchors.centerIn: parent
        width: parent.width * 0.68
        height: width
        scale: emblem.pressed ? 0.92 : (emblem.hovered ? 1.04 : 1.0)
        Behavior on scale { NumberAnimation { duration: Theme.durationFast; easing.type: Easing.OutCubic } }
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.22)
            strokeWidth: 1
            fillGradient: RadialGradient {
                centerX: core.width * 0.5; centerY: core.height * 0.5
                focalX: core.width * 0.36; focalY: core.height * 0.3
                centerRadius: core.width * 0.62
                GradientStop { position: 0.0; color: Qt.lighter(emblem.secondary, 1.5) }
                GradientStop { position: 0.35; color: emblem.tint }
                GradientStop { position: 1.0; color: Qt.darker(emblem.tint, 3.2) }
            }
            PathAngleArc {
                centerX: core.width / 2; centerY: core.height / 2
                radiusX: core.width / 2 - 0.5; radiusY: core.height / 2 - 0.5
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    // A slow orbit that shows the emblem is alive.
    Shape {
        id: orbit
        anchors.centerIn: parent
        width: parent.width * 0.86
        height: width
        RotationAnimator on rotation {
            from: 0; to: 360; loops: Animation.Infinite
            duration: emblem.coreState === "working" ? 1200 : 9000
        }
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.55)
            strokeWidth: 1.4
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: orbit.width / 2; centerY: orbit.height / 2
                radiusX: orbit.width / 2 - 1; radiusY: orbit.height / 2 - 1
                startAngle: -90; sweepAngle: 70
            }
        }
    }
}
