import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// The saved results, newest as the service lists them; thumbnails load only for rows near the
// visible part of the list.
Item {
    id: rail
    required property ImageEditorSession session
    readonly property EditorProvider editor: session.editor

    Text {
        id: title
        text: Tr.t("editor.history.title")
        color: Theme.text
        font.family: Theme.displayFont
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }

    Column {
        anchors.top: title.bottom
        anchors.topMargin: 12
        width: parent.width
        spacing: 8
        visible: rail.editor.historyError !== "" || list.count === 0
        Text {
            textFormat: Text.PlainText
            objectName: "historyMessage"
            width: parent.width
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            text: rail.editor.historyError !== "" ? Tr.t("editor.history.error")
                : rail.editor.historyLoading ? "…" : Tr.t("editor.history.empty")
        }
        EditorButton {
            objectName: "historyRetry"
            visible: rail.editor.historyError !== ""
            compact: true
            label: Tr.t("editor.history.retry")
            onClicked: rail.editor.reloadHistory()
        }
    }

    ListView {
        id: list
        objectName: "editorHistoryList"
        anchors.top: title.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        spacing: 6
        // Rows exist only within 200 pixels of the visible part: their thumbnails load then.
        cacheBuffer: 200
        reuseItems: true
        visible: rail.editor.historyError === ""
        model: rail.session.history
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        delegate: Rectangle {
            id: row
            required property string entryId
            required property string label
            required property string time
            required property string thumbnail
            objectName: "editorHistoryRow"
            width: ListView.view.width - 6
            height: 64
            radius: Theme.radiusSmall
            readonly property bool open: rail.editor.historyEntryId === entryId
            color: open ? Theme.accentSoft : rowHover.hovered ? Theme.wash : "transparent"
            border.color: open ? Theme.accent : "transparent"

            HoverHandler { id: rowHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: rail.editor.openHistoryEntry(row.entryId) }

            Image {
                id: thumb
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                height: 52
                source: row.thumbnail
                sourceSize: Qt.size(104, 104)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Column {
                anchors.left: thumb.right
                anchors.leftMargin: 8
                anchors.right: remove.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.label
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                }
                Text {
                    textFormat: Text.PlainText
                    text: row.time
                    color: Theme.textFaint
                    font.family: Theme.bodyFont
                    font.pixelSize: 11
                }
            }
            EditorButton {
                id: remove
                objectName: "historyDelete"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                compact: true
                width: 28
                path: "M5 7h14M10 7V5h4v2M7 7l1 12h8l1-12"
                hint: Tr.t("editor.history.delete")
                visible: rowHover.hovered || confirm.opened
                onClicked: confirm.open()
            }
            Popup {
                id: confirm
                objectName: "deleteConfirm"
                x: row.width - width
                y: row.height
                padding: 10
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                background: Rectangle { radius: Theme.radiusSmall; color: Theme.surfaceRaised; border.color: Theme.hairlineStrong }
                contentItem: Column {
                    spacing: 8
                    Text { text: Tr.t("editor.history.deleteConfirm"); color: Theme.text; font.family: Theme.bodyFont; font.pixelSize: 12 }
                    Row {
                        spacing: 6
                        EditorButton { objectName: "deleteNo"; compact: true; label: Tr.t("history.deleteNo"); onClicked: confirm.close() }
                        EditorButton {
                            objectName: "deleteYes"
                            compact: true
                            active: true
                            label: Tr.t("history.deleteYes")
                            onClicked: {
                                confirm.close()
                                rail.editor.removeHistoryEntry(row.entryId)
                            }
                        }
                    }
                }
            }
        }
    }
}
