import QtQuick
import Zorv.Core

// The soft bar over a character that is still setting; it fades out as the letter fades in.
// Faded by its colour, not its opacity, so that all bars stay one batch of the scene graph.
Rectangle {
    id: bar
    required property bool blank
    required property bool resolved
    property color barColor: Theme.hairlineStrong
    property real shown: resolved ? 0 : 1

    visible: !blank && shown > 0
    radius: 2
    color: Qt.rgba(barColor.r, barColor.g, barColor.b, barColor.a * shown)
    Behavior on shown { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
}
