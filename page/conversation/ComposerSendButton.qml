import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// The composer's one button: Send (an arrow), or Stop (a square, turning while the stop is under way).
AbstractButton {
    id: button
    required property Composer composer
    readonly property bool stopMode: composer.stopMode
    // Send looks live only when there is something to send.
    readonly property bool live: composer.sendEnabled && !stopMode

    implicitWidth: 36
    implicitHeight: 36
    enabled: composer.sendEnabled
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: Tr.t(stopMode ? "composer.stop" : "composer.send")
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: Accessible.name
    onClicked: composer.activateButton()

    background: Rectangle {
        radius: width / 2
        color: button.live ? (button.hovered ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
             : button.stopMode ? (button.hovered ? Theme.washHover : Theme.surfaceRaised)
             : Theme.wash
        border.width: button.stopMode || button.visualFocus ? 1 : 0
        border.color: button.visualFocus ? Theme.accent : Theme.hairlineStrong
        opacity: button.enabled ? 1 : 0.5
        scale: button.pressed ? 0.94 : 1
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        Behavior on scale { NumberAnimation { duration: Theme.durationFast } }
    }

    contentItem: Item {
        // Send: an arrow pointing up.
        PathGlyph {
            anchors.centerIn: parent
            width: 18
            height: 18
            box: 18
            visible: !button.stopMode
            color: button.live ? "white" : Theme.textFaint
            lineWidth: 2
            path: "M9 15V3M3.5 8.5L9 3l5.5 5.5"
        }
        // Stop: a rounded square.
        Rectangle {
            anchors.centerIn: parent
            width: 12
            height: 12
            radius: 3
            visible: button.stopMode && !button.composer.stopRequested
            color: Theme.text
        }
        // A stop already asked for: an arc turning until the agent has stopped.
        Spinner {
            anchors.centerIn: parent
            width: 18
            height: 18
            color: Theme.text
            visible: button.stopMode && button.composer.stopRequested
        }
    }
}
