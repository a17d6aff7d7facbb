import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zorv.Core
import Zorv.Conversation

// A message typed while the run goes on, waiting to be sent when it ends: send it now, edit it in
// place or drop it.
Item {
    id: row
    property string itemId
    property string text
    property bool editing: false
    property bool busy: false
    property int imageCount: 0
    // The post did not go through: the reason shows under the text, and the item can be tried again.
    property bool failed: false
    property string error
    signal steer()
    signal retry()
    signal edit()
    signal remove()
    signal save(string text)
    signal cancel()

    implicitWidth: 560
    implicitHeight: form.implicitHeight

    Loader {
        id: form
        width: row.width
        height: implicitHeight
        sourceComponent: row.editing ? editor : summary
    }

    Component {
        id: summary

        Rectangle {
            implicitHeight: row.failed ? 66 : 46
            radius: 12
            color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.72)
            border.color: row.failed ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.45) : Theme.hairline

            RowLayout {
                id: summaryRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 46
                anchors.leftMargin: 10
                anchors.rightMargin: 8
                spacing: 10

                Rectangle {
                    objectName: row.failed ? "queueFailed" : "queueTag"
                    implicitWidth: tagRow.implicitWidth + 14
                    implicitHeight: 22
                    radius: 7
                    color: row.failed ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.14)
                                      : row.busy ? Theme.wash : Theme.accentSoft
                    Row {
                        id: tagRow
                        anchors.centerIn: parent
                        spacing: 5
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.busy
                            running: visible
                            width: 10
                            height: 10
                            lineWidth: 1.5
                            color: Theme.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t(row.failed ? "queue.failed" : row.busy ? "queue.sending" : "queue.pending")
                            color: row.failed ? Theme.danger : row.busy ? Theme.textMuted : Theme.accent
                            font.family: Theme.bodyFont
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Text {
                    objectName: "queueText"
                    Layout.fillWidth: true
                    text: ThreadValues.oneLine(row.text)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
                Row {
                    visible: row.imageCount > 0
                    spacing: 5
                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13
                        height: 13
                        path: "M5 4.5h14a1.5 1.5 0 0 1 1.5 1.5v12a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5zM3.5 16l5-5 4.5 4.5 2.5-2.5 5 5M15.5 9.5a1 1 0 1 1 0-.01z"
                        color: Theme.textMuted
                        lineWidth: 1.7
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.imageCount > 0 ? Tr.t(ThreadValues.imageCountKey(row.imageCount), { count: row.imageCount }) : ""
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                }
                Row {
                    visible: !row.busy
                    spacing: 2
                    GlyphButton {
                        objectName: "queueRetry"
                        visible: row.failed
                        label: Tr.t("queue.retry")
                        path: "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4h-4"
                        glyphColor: hovered ? Theme.accent : Theme.textMuted
                        onClicked: row.retry()
                    }
                    GlyphButton {
                        objectName: "queueSteer"
                        visible: !row.failed
                        label: Tr.t("queue.steer")
                        path: "M12 19V5M6 11l6-6 6 6"
                        glyphColor: hovered ? Theme.accent : Theme.textMuted
                        onClicked: row.steer()
                    }
                    GlyphButton {
                        objectName: "queueEdit"
                        label: Tr.t("queue.edit")
                        path: "M4.5 19.5h3.8L19 8.8l-3.8-3.8L4.5 15.7v3.8zM13.2 7l3.8 3.8"
                        onClicked: row.edit()
                    }
                    GlyphButton {
                        objectName: "queueRemove"
                        label: Tr.t("queue.remove")
                        path: "M7 7l10 10M17 7L7 17"
                        glyphColor: hovered ? Theme.danger : Theme.textMuted
                        onClicked: row.remove()
                    }
                }
            }

            Text {
                objectName: "queueError"
                visible: row.failed
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.bottomMargin: 9
                text: row.error
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
        }
    }

    Component {
        id: editor

        Rectangle {
            implicitHeight: Math.min(field.implicitHeight, 160) + 2
            radius: 12
            color: Theme.surfaceRaised
            border.color: Theme.accent

            ScrollView {
                id: scroller
                anchors.fill: parent
                anchors.margins: 1
                clip: true

                TextArea {
                    id: field
                    objectName: "queueEditor"
                    text: row.text
                    wrapMode: TextEdit.Wrap
                    color: Theme.text
                    selectionColor: Theme.accentSoft
                    selectedTextColor: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 12
                    bottomPadding: 12
                    background: null
                    Accessible.name: Tr.t("queue.edit")

                    // Enter saves, Escape cancels; Shift+Enter is left to the field, which breaks the line.
                    Keys.onPressed: (event) => {
                        const action = ThreadValues.editKey(event.key, event.modifiers)
                        if (action === ThreadValues.SaveEdit)
                            row.save(field.text)
                        else if (action === ThreadValues.CancelEdit)
                            row.cancel()
                        event.accepted = action !== ThreadValues.PassKey
                    }
                    Component.onCompleted: {
                        field.cursorPosition = field.length
                        field.forceActiveFocus()
                    }
                }
            }
        }
    }
}
