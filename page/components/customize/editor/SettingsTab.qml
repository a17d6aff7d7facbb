import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Editor

// The agent's record and its deletion, which asks for the agent's id to be typed.
Item {
    id: tab
    required property AgentEditor editor
    readonly property var record: editor.record

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Row {
            id: content
            width: parent.width
            spacing: 28

            Column {
                id: blocks
                width: (parent.width - parent.spacing) * 0.56
                spacing: 18

                Column {
                    width: parent.width
                    spacing: 10
                    Text {
                        text: Tr.t("config.record")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1
                    }
                    Repeater {
                        model: [
                            { key: "config.field.id", value: tab.record.id || "", mono: true },
                            { key: "config.field.type", value: tab.record.type || "", mono: true },
                            { key: "config.field.model", value: tab.record.model || "", mono: true },
                            { key: "config.field.packages", value: String(tab.record.packages || 0), mono: false },
                            { key: "config.field.tools", value: String(tab.record.tools || 0), mono: false }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            width: blocks.width
                            height: 42
                            radius: Theme.radiusSmall
                            color: Theme.wash
                            Text {
                                textFormat: Text.PlainText
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: Tr.t(parent.modelData.key)
                                color: Theme.textMuted
                                font.family: Theme.bodyFont
                                font.pixelSize: 13
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width * 0.6)
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideMiddle
                                text: parent.modelData.value
                                color: Theme.text
                                font.family: parent.modelData.mono ? Theme.monoFont : Theme.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "dangerBlock"
                    width: parent.width
                    height: danger.implicitHeight + 32
                    radius: Theme.radius
                    color: Qt.rgba(1, 0.42, 0.48, 0.06)
                    border.color: Qt.rgba(1, 0.42, 0.48, 0.3)

                    Column {
                        id: danger
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 16
                        spacing: 12

                        ZorvButton {
                            objectName: "deleteAgent"
                            visible: !tab.editor.armed
                            kind: "danger"
                            label: Tr.t("config.delete")
                            onClicked: {
                                tab.editor.arm()
                                confirmField.input.forceActiveFocus()
                            }
                        }

                        Text {
                            visible: tab.editor.armed
                            width: parent.width
                            wrapMode: Text.WordWrap
                            textFormat: Text.StyledText
                            text: tab.editor.confirmMarkup(Tr.t("config.deleteConfirm"), Theme.danger)
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 14
                        }

                        ZorvField {
                            id: confirmField
                            objectName: "deleteConfirmField"
                            visible: tab.editor.armed
                            width: parent.width
                            placeholder: tab.record.id || ""
                            enabledField: !tab.editor.deleting
                            input.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                            onTextChanged: tab.editor.confirmText = text
                            onAccepted: if (tab.editor.canDelete) tab.editor.confirmDelete()
                            input.Keys.onEscapePressed: (event) => {
                                tab.editor.disarm()
                                event.accepted = true
                            }
                            Connections {
                                target: tab.editor
                                function onDeletionChanged() {
                                    if (confirmField.text !== tab.editor.confirmText)
                                        confirmField.text = tab.editor.confirmText
                                }
                            }
                        }

                        ErrorLine {
                            objectName: "deleteError"
                            width: parent.width
                            visible: text !== ""
                            text: tab.editor.deleteError
                            onDismissed: tab.editor.dismissDeleteError()
                        }

                        Flow {
                            visible: tab.editor.armed
                            width: parent.width
                            spacing: 10
                            ZorvButton {
                                objectName: "cancelDelete"
                                kind: "outline"
                                label: Tr.t("mcp.cancel")
                                active: !tab.editor.deleting
                                onClicked: tab.editor.disarm()
                            }
                            ZorvButton {
                                objectName: "deleteForever"
                                kind: "danger"
                                label: tab.editor.deleting ? Tr.t("config.deleting") : Tr.t("config.deleteForever")
                                active: tab.editor.canDelete
                                busy: tab.editor.deleting
                                onClicked: tab.editor.confirmDelete()
                            }
                        }
                    }
                }
            }

            Column {
                width: (parent.width - parent.spacing) * 0.44
                spacing: 10
                Text {
                    text: Tr.t("config.eyebrow")
                    color: Theme.accent
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: tab.record.title || ""
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "readyChip"
                    width: chipText.implicitWidth + 20
                    height: 26
                    radius: 13
                    color: tab.record.available ? Qt.rgba(0.24, 0.86, 0.59, 0.14) : Qt.rgba(1, 0.42, 0.48, 0.14)
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: tab.record.available ? Tr.t("config.ready") : Tr.t("agents.unavailable")
                        color: tab.record.available ? Theme.success : Theme.danger
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: (tab.record.unavailableReason || "") !== ""
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: tab.record.unavailableReason || ""
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
            }
        }
    }
}
