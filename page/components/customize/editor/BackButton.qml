import QtQuick
import Zorv.Core

// "← Back": the screen connects onClicked to its view's back action.
Rectangle {
    id: button
    property string label: Tr.t("nav.back")
    signal clicked()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 36
    radius: height / 2
    color: mouse.containsMouse || activeFocus ? Theme.washHover : Theme.wash
    border.width: 1
    border.color: activeFocus ? Theme.accent : Theme.hairline
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "←"
            color: mouse.containsMouse ? Theme.text : Theme.textMuted
            font.pixelSize: 15
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
