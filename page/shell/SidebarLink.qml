import QtQuick
import Zorv.Core

// One entry of the sidebar: a glyph and a label, marked while its view is shown.
Rectangle {
    id: link
    property string glyph
    property string label
    property bool selected: false
    signal activated()

    height: 40
    radius: Theme.radiusSmall
    color: selected ? Theme.accentSoft : mouse.containsMouse ? Theme.washHover : "transparent"
    border.color: activeFocus ? Theme.accent : "transparent"
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: label
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            width: 18
            horizontalAlignment: Text.AlignHCenter
            text: link.glyph
            color: link.selected ? Theme.accent : Theme.textMuted
            font.pixelSize: 15
        }
        Text {
            text: link.label
            color: link.selected ? Theme.text : Theme.textMuted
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
        onClicked: link.activated()
    }
}
