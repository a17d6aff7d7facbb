import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core

// A small round button with one glyph, its label as tooltip and accessible name.
AbstractButton {
    id: button
    property string path
    property string label
    property color glyphColor: hovered ? Theme.text : Theme.textMuted

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: label

    background: Rectangle {
        radius: width / 2
        color: button.pressed ? Theme.washHover : button.hovered ? Theme.wash : "transparent"
        border.width: button.visualFocus ? 1 : 0
        border.color: Theme.accent
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    }
    contentItem: Item {
        Glyph {
            anchors.centerIn: parent
            width: 16
            height: 16
            path: button.path
            color: button.glyphColor
            Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    ThreadToolTip {
        visible: button.hovered && button.label !== ""
        delay: 400
        text: button.label
    }
}
