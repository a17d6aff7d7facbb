import QtQuick
import Zorv.Core
import Zorv.Shell

// Round "×" button; activates with a click or with Enter/Space when focused.
Rectangle {
    id: button
    required property string label
    signal activated()

    width: 40
    height: 40
    radius: width / 2
    color: mouse.containsMouse || button.activeFocus ? Theme.surfaceRaised : Theme.wash
    border.color: button.activeFocus ? Theme.accent : Theme.hairline
    border.width: 1
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: button.activated()
    Keys.onEnterPressed: button.activated()
    Keys.onSpacePressed: button.activated()

    Repeater {
        model: [45, -45]
        Rectangle {
            required property int modelData
            anchors.centerIn: parent
            width: 14
            height: 1.6
            radius: 1
            color: mouse.containsMouse ? Theme.text : Theme.textMuted
            rotation: modelData
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }

    ToolTipText {
        visible: mouse.containsMouse
        text: button.label
        anchors.top: parent.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
