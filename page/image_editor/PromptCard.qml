import QtQuick
import Zorv.Core
import Zorv.ImageEditor

// A prompt offered to the user (an alternative, or a preset's prompt) with what can be done with it.
Rectangle {
    id: card
    property string prompt
    property bool showApply: false
    property bool busy: false
    signal toMeta()
    signal toGenerator()
    signal apply()

    implicitHeight: column.implicitHeight + 20
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.hairline

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.prompt
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        Row {
            spacing: 6
            EditorButton {
                objectName: "cardToMeta"
                compact: true
                label: Tr.t("editor.toMeta")
                onClicked: card.toMeta()
            }
            EditorButton {
                objectName: "cardToGenerator"
                compact: true
                label: Tr.t("editor.toGenerator")
                onClicked: card.toGenerator()
            }
            EditorButton {
                objectName: "cardApply"
                visible: card.showApply
                enabled: !card.busy
                compact: true
                active: true
                label: Tr.t("editor.apply")
                onClicked: card.apply()
            }
        }
    }
}
