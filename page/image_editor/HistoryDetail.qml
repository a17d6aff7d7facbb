import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor
import Zorv.Conversation

// One saved result over the stage: the picture, its actions, and what made it. When the entry
// leaves the list while shown, the view keeps what it showed and fades out.
Rectangle {
    id: detail
    required property ImageEditorSession session
    readonly property EditorProvider editor: session.editor
    property var entry: ({})
    readonly property string openId: editor.historyEntryId

    color: Theme.surface
    radius: Theme.radiusLarge
    border.color: Theme.hairline
    visible: opacity > 0
    opacity: openId !== "" ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Theme.duration } }

    onOpenIdChanged: if (openId !== "") entry = session.history.entry(openId)
    Connections {
        target: detail.session.history
        function onCountChanged() {
            if (detail.openId !== "") {
                const fresh = detail.session.history.entry(detail.openId)
                if (fresh.entryId) detail.entry = fresh
            }
        }
    }

    Clipboard { id: clipboard }

    Row {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 18

        Image {
            id: picture
            objectName: "detailImage"
            width: parent.width * 0.62
            height: parent.height
            source: detail.entry.image || ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }

        Column {
            width: parent.width - picture.width - 18
            spacing: 10
            Row {
                spacing: 6
                EditorButton { objectName: "detailOpen"; compact: true; label: Tr.t("editor.viewer.open"); onClicked: detail.session.actions.open(detail.entry.image) }
                EditorButton {
                    objectName: "detailSave"
                    compact: true
                    label: Tr.t("editor.viewer.save")
                    onClicked: saver.save(detail.entry.image, detail.entry.saveName)
                }
                EditorButton {
                    objectName: "detailCopy"
                    compact: true
                    label: clipboard.copied ? "✓ " + Tr.t("msg.copied") : Tr.t("editor.viewer.copy")
                    onClicked: clipboard.copyImage(detail.entry.image)
                }
            }
            EditorButton {
                objectName: "detailContinue"
                active: true
                label: Tr.t("editor.history.continue")
                onClicked: detail.editor.continueFromHistory(detail.entry.entryId)
            }
            Text {
                textFormat: Text.PlainText
                text: detail.entry.kindLabel || ""
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 18
            }
            Text {
                textFormat: Text.PlainText
                visible: text !== ""
                text: detail.entry.detail || ""
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                text: detail.entry.fullDate || ""
                color: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
            Repeater {
                model: detail.entry.parameters || []
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    Text { text: modelData.label; color: Theme.textFaint; font.family: Theme.bodyFont; font.pixelSize: 11 }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: modelData.value
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    EditorButton {
        objectName: "detailClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        compact: true
        path: "M6 6l12 12M18 6L6 18"
        onClicked: detail.editor.closeHistory()
    }

    ImageSaver {
        id: saver
        actions: detail.session.actions
    }
}
