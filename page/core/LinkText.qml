import QtQuick
import Zorv.Core

// An inline link: a click, or Enter/Space once reached with Tab, activates it.
Text {
    id: link
    signal activated()

    color: Theme.accent
    font.underline: activeFocus || mouse.containsMouse
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activated()
    }
}
