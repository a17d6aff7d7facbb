import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// A code block on a dark card: its info string, a copy button, and the code as it was written,
// without colouring.
Rectangle {
    id: card
    required property string code
    required property string language
    property string fontFamily

    implicitHeight: header.height + body.implicitHeight + 14
    radius: Theme.radiusSmall
    color: Theme.surface
    border.color: Theme.hairline

    Clipboard { id: clipboard }

    Item {
        id: header
        width: parent.width
        height: 34

        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: copyButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: card.language
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: card.fontFamily
            font.pixelSize: 12
        }

        AbstractButton {
            id: copyButton
            objectName: "codeCopy"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: copyRow.implicitWidth + 16
            implicitHeight: 26
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.name: text
            text: clipboard.copied ? Tr.t("msg.copied") : Tr.t("msg.copy")
            onClicked: clipboard.copyText(card.code)

            background: Rectangle {
                radius: height / 2
                color: copyButton.pressed ? Theme.washHover : copyButton.hovered ? Theme.wash : "transparent"
                border.width: copyButton.visualFocus ? 1 : 0
                border.color: Theme.accent
                Behavior on color { ColorAnimation { duration: Theme.durationFast } }
            }
            contentItem: Item {
                Row {
                    id: copyRow
                    anchors.centerIn: parent
                    spacing: 6
                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        path: clipboard.copied ? "M20 6L9 17l-5-5"
                                               : "M10 8h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H10a2 2 0 0 1-2-2V10a2 2 0 0 1 2-2zM4 16a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2"
                        color: clipboard.copied ? Theme.success : copyButton.hovered ? Theme.text : Theme.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: copyButton.text
                        color: clipboard.copied ? Theme.success : copyButton.hovered ? Theme.text : Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    Rectangle {
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Theme.hairline
    }

    TextEdit {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        text: card.code
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        color: Theme.text
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.text
        font.family: card.fontFamily
        font.pixelSize: 13
    }
}
