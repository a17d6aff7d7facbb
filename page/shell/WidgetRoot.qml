import QtQuick
import Zorv.Core
import Zorv.Shell

// The widget window: the emblem alone on a transparent window.
Item {
    id: root
    required property Page page

    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.page.widget.toggleOverlay()
            event.accepted = true
        }
    }

    Emblem {
        anchors.centerIn: parent
        width: Math.min(root.width, root.height) - 12
        height: width
        pressed: mouse.pressed
        hovered: mouse.containsMouse
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.page.widget.toggleOverlay()
    }
}
