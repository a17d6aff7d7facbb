import QtQuick
import Zorv.Core

// One article of the feed: its title with an unread dot, the summary and the date. Reached with
// Tab; Enter, Space or a click opens it.
Rectangle {
    id: row
    required property int index
    required property string newsId
    required property string title
    required property string summary
    required property string dateText
    required property bool unread
    signal open()

    objectName: "newsRow"
    implicitHeight: content.implicitHeight + 32
    radius: Theme.radius
    color: mouse.containsMouse ? Theme.washHover : Theme.wash
    border.width: 1
    border.color: row.activeFocus ? Theme.accent : Theme.hairline
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: summary
    Keys.onReturnPressed: row.open()
    Keys.onEnterPressed: row.open()
    Keys.onSpacePressed: row.open()

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 6

        Row {
            width: parent.width
            spacing: 10

            Rectangle {
                objectName: "unreadDot"
                visible: row.unread
                anchors.verticalCenter: titleText.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: Theme.accent
            }
            Text {
                textFormat: Text.PlainText
                id: titleText
                width: parent.width - (row.unread ? 18 : 0)
                text: row.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 18
                font.weight: row.unread ? Font.DemiBold : Font.Medium
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: row.summary !== ""
            text: row.summary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
            lineHeight: 1.15
        }
        Text {
            textFormat: Text.PlainText
            visible: text !== ""
            text: row.dateText
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.open()
    }
}
