import QtQuick
import Zorv.Core

// A pill button: filled (primary), outlined, or quiet text; shows a spinner while busy.
Rectangle {
    id: button
    property string label
    property string kind: "primary"   // "primary", "outline", "quiet", "danger"
    property bool busy: false
    property bool active: true
    signal clicked()

    implicitWidth: row.implicitWidth + 36
    implicitHeight: 46
    radius: height / 2
    opacity: active ? 1 : 0.45
    color: kind === "primary" ? (mouse.containsMouse && active ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
         : kind === "outline" || kind === "danger" ? (mouse.containsMouse && active ? Theme.surfaceRaised : "transparent")
         : "transparent"
    // The focus ring on every kind, the filled one included.
    border.width: button.activeFocus ? Theme.focusRingWidth : kind === "outline" || kind === "danger" ? 1 : 0
    border.color: button.activeFocus ? Theme.focusRing : kind === "danger" ? Theme.danger : Theme.hairlineStrong
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }

    activeFocusOnTab: active
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: if (active && !busy) button.clicked()
    Keys.onEnterPressed: if (active && !busy) button.clicked()
    Keys.onSpacePressed: if (active && !busy) button.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        Item {
            visible: button.busy
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(1, 1, 1, 0.25)
            }
            Rectangle {
                width: 4; height: 4; radius: 2
                color: "white"
                x: 6; y: -1
                transform: Rotation { origin.x: 2; origin.y: 9
                    RotationAnimation on angle { from: 0; to: 360; duration: 900; loops: Animation.Infinite
                        running: button.busy && button.visible && button.Window.visibility !== Window.Hidden } }
            }
        }
        Text {
            textFormat: Text.PlainText
            text: button.label
            anchors.verticalCenter: parent.verticalCenter
            color: button.kind === "primary" ? "white" : button.kind === "danger" ? Theme.danger
                 : button.kind === "quiet" ? (mouse.containsMouse ? Theme.text : Theme.accent) : Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.active && !button.busy
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
