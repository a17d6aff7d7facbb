import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Editor

// The Prompt tab: the system prompt as a document with its title bar, beside its counts.
Item {
    id: view
    required property AgentEditor editor

    PromptTab {
        id: prompt
        editor: view.editor
    }
    readonly property PromptTab prompt: prompt

    Rectangle {
        id: documentFrame
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * 0.64
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.hairline

        Item {
            id: titleBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 52

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("prompt.doc")
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "promptDirty"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: prompt.dirty
                    width: 8; height: 8; radius: 4
                    color: Theme.accent
                    Accessible.role: Accessible.Indicator
                    Accessible.name: Tr.t("appearance.unsaved")
                }
            }

            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ZorvButton {
                    objectName: "promptDefault"
                    kind: "quiet"
                    label: Tr.t("prompt.default")
                    busy: prompt.loadingDefault
                    active: !prompt.loadingDefault && !prompt.saving
                    onClicked: prompt.loadDefault()
                }
                ZorvButton {
                    objectName: "promptReset"
                    visible: prompt.dirty
                    kind: "outline"
                    label: Tr.t("prompt.reset")
                    active: !prompt.saving
                    onClicked: prompt.reset()
                }
                ZorvButton {
                    objectName: "promptSave"
                    visible: prompt.dirty
                    label: Tr.t(prompt.saving ? "appearance.saving" : "appearance.save")
                    busy: prompt.saving
                    active: prompt.dirty && !prompt.saving
                    onClicked: prompt.save()
                }
                Row {
                    objectName: "promptSaved"
                    visible: !prompt.dirty && prompt.savedNotice
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text { text: "\u2713"; color: Theme.success; font.pixelSize: 15 }
                    Text {
                        text: Tr.t("prompt.saved")
                        color: Theme.success
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                    }
                }
                ZorvButton {
                    objectName: "promptCopy"
                    visible: !prompt.dirty && !prompt.savedNotice
                    kind: "outline"
                    label: Tr.t(prompt.copied ? "msg.copied" : "msg.copy")
                    active: prompt.shownText !== ""
                    onClicked: prompt.copy()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.hairline
            }
        }

        ScrollView {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: titleBar.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 4
            TextArea {
                id: area
                objectName: "promptText"
                wrapMode: TextEdit.Wrap
                inputMethodHints: Qt.ImhNoPredictiveText
                enabled: !prompt.saving
                placeholderText: Tr.t("prompt.placeholder")
                placeholderTextColor: Theme.textFaint
                text: prompt.shownText
                color: Theme.text
                selectionColor: Theme.accentSoft
                font.family: Theme.monoFont
                font.pixelSize: 14
                background: null
                Accessible.name: Tr.t("prompt.eyebrow")
                onTextChanged: prompt.edit(text)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_S && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))) {
                        event.accepted = true
                        prompt.save()
                        return
                    }
                    if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
                        return
                    // Tab and Shift+Tab indent and outdent; the focus stays here.
                    event.accepted = true
                    const outdent = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
                    const change = prompt.indent(area.text, area.selectionStart, area.selectionEnd, outdent)
                    if (change.to > change.from)
                        area.remove(change.from, change.to)
                    if (change.insert !== "")
                        area.insert(change.from, change.insert)
                    area.select(change.selectionStart, change.selectionEnd)
                }
            }
        }
    }

    Column {
        objectName: "promptDetail"
        anchors.left: documentFrame.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        spacing: 12

        Text {
            text: Tr.t("prompt.eyebrow").toUpperCase()
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.letterSpacing: 1.4
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: view.editor.displayName !== "" ? view.editor.displayName : view.editor.editedId
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: Tr.t("prompt.blurb")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
        Flow {
            objectName: "promptCounts"
            width: parent.width
            spacing: 6
            Repeater {
                model: [
                    Tr.t("prompt.words", { n: prompt.words }),
                    Tr.t("prompt.lines", { n: prompt.lines }),
                    Tr.t("prompt.chars", { n: prompt.characters })
                ]
                delegate: Rectangle {
                    required property string modelData
                    width: countText.implicitWidth + 18
                    height: 26
                    radius: 13
                    color: Theme.wash
                    border.color: Theme.hairline
                    Text {
                        textFormat: Text.PlainText
                        id: countText
                        anchors.centerIn: parent
                        text: parent.modelData
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
        ErrorLine {
            objectName: "promptError"
            width: parent.width
            text: prompt.error
            onDismissed: prompt.dismissError()
        }
    }
}
