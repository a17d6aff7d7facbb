import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// A rounded button of the editor's bars: an optional glyph and a label; marked when active, dimmed
// when locked (it still takes the click, so the editor can say why it is locked).
AbstractButton {
    id: button
    property string path
    property string label
    property string hint
    property bool active: false
    property bool locked: false
    property bool compact: false

    implicitHeight: compact ? 32 : 40
    implicitWidth: row.implicitWidth + (compact ? 20 : 28)
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: enabled ? (locked ? 0.45 : 1) : 0.35
    Accessible.name: label

    background: Rectangle {
        radius: height / 2
        color: button.active ? Theme.accentSoft : button.pressed ? Theme.washHover : button.hovered ? Theme.wash : "transparent"
        border.width: 1
        border.color: button.active ? Theme.accent : button.visualFocus ? Theme.accent : Theme.hairline
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Glyph {
                visible: button.path !== ""
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                path: button.path
                color: button.active ? Theme.text : Theme.textMuted
            }
            Text {
                textFormat: Text.PlainText
                visible: button.label !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: button.active ? Theme.text : Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: button.compact ? 12 : 13
                font.weight: Font.Medium
            }
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    ToolTip.visible: hovered && hint !== ""
    ToolTip.delay: 500
    ToolTip.text: hint
}
