import QtQuick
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

    EmblemLayer {
        id: halo
        anchors.fill: parent
        part: EmblemLayer.Halo
        tint: emblem.tint
        fade: emblem.fadeColor
        opacity: emblem.hovered ? 0.95 : 0.7
        Behavior on opacity { NumberAnimation { duration: Theme.duration } }
    }

    EmblemLayer {
        id: core
        anchors.centerIn: parent
        width: parent.width * 0.68
        height: width
        part: EmblemLayer.Core
        tint: emblem.tint
        wash: emblem.blue
        scale: emblem.pressed ? 0.92 : (emblem.hovered ? 1.04 : 1.0)
        Behavior on scale { NumberAnimation { duration: Theme.durationFast; easing.type: Easing.OutCubic } }
    }

    // The orbit shows and turns only while agents work: a still arc reads as a stalled spinner,
    // and an emblem that is always on screen must cost nothing while nothing happens.
    EmblemLayer {
        id: orbit
        objectName: "emblemOrbit"
        anchors.centerIn: parent
        width: parent.width * 0.86
        height: width
        part: EmblemLayer.Orbit
        opacity: emblem.coreState === WidgetController.Working ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration } }
        RotationAnimator on rotation {
            from: 0; to: 360; loops: Animation.Infinite; duration: 1200
            running: emblem.coreState === WidgetController.Working && emblem.visible && emblem.Window.visibility !== Window.Hidden
        }
    }
}
