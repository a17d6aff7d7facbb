import QtQuick
import QtQuick.Shapes
import Zorv.Core
import Zorv.Shell

// The core emblem: a glowing sphere in the agent's core theme (the default theme's colours
// unless told otherwise).
Item {
    id: emblem
    property color cyan: Colors.hex("#FFFFFFCE")       // the body of the core
    property color blue: Colors.hex("#30303033")       // the wash over its shadow side
    property color fadeColor: Colors.hex("#00000018")  // the glow around it
    property bool pressed: false
    property bool hovered: false
    // "idle", "working" (loading animation), "progress" (success tint) or "disconnected" (alert tint).
    property int coreState: WidgetController.Idle
    readonly property color tint: coreState === WidgetController.Disconnected ? Theme.danger
                                  : coreState === WidgetController.Progress ? Theme.success : cyan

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
                GradientStop { position: 0.5; color: Qt.rgba(emblem.tint.r, emblem.tint.g, emblem.tint.b, 0.35) }
                GradientStop { position: 0.78; color: emblem.fadeColor }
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
                GradientStop { position: 0.0; color: Qt.lighter(emblem.tint, 1.25) }
                GradientStop { position: 0.35; color: emblem.tint }
                GradientStop { position: 1.0; color: Qt.darker(emblem.tint, 3.2) }
            }
            PathAngleArc {
                centerX: core.width / 2; centerY: core.height / 2
                radiusX: core.width / 2 - 0.5; radiusY: core.height / 2 - 0.5
                startAngle: 0; sweepAngle: 360
            }
        }
        // The secondary colour washes the side turned away from the light.
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: core.width * 0.3; y1: core.height * 0.25
                x2: core.width; y2: core.height
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: emblem.blue }
            }
            PathAngleArc {
                centerX: core.width / 2; centerY: core.height / 2
                radiusX: core.width / 2 - 0.5; radiusY: core.height / 2 - 0.5
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    // The orbit turns only while agents work: an emblem that is always on screen must cost
    // nothing while nothing happens.
    Shape {
        id: orbit
        anchors.centerIn: parent
        width: parent.width * 0.86
        height: width
        RotationAnimator on rotation {
            from: 0; to: 360; loops: Animation.Infinite; duration: 1200
            running: emblem.coreState === WidgetController.Working && emblem.visible && emblem.Window.visibility !== Window.Hidden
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
