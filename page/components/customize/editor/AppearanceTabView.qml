import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Editor

// The Appearance tab: name and description with their own "Save", the colours (saved by
// themselves), and the detail of how the agent looks now.
Item {
    id: view
    required property AgentEditor editor
    readonly property AppearanceTab appearance: editor.appearance

    Flickable {
        id: fields
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * 0.62
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            width: fields.width - 12
            spacing: 18

            Column {
                width: parent.width
                spacing: 8
                Text {
                    text: Tr.t("appearance.name")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Row {
                    width: parent.width
                    spacing: 10
                    TextField {
                        id: nameField
                        objectName: "appearanceName"
                        width: parent.width - (nameSave.visible ? nameSave.width + 10 : 0)
                        maximumLength: 60
                        inputMethodHints: Qt.ImhNoPredictiveText
                        placeholderText: Tr.t("appearance.namePlaceholder")
                        placeholderTextColor: Theme.textFaint
                        text: view.appearance.name
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 15
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: Theme.wash
                            border.color: nameField.activeFocus ? Theme.accent : Theme.hairline
                        }
                        onTextEdited: view.appearance.name = text
                        onAccepted: if (view.appearance.canSaveName) view.appearance.saveName()
                    }
                    ZorvButton {
                        id: nameSave
                        objectName: "appearanceNameSave"
                        visible: view.appearance.canSaveName
                        label: Tr.t(view.appearance.savingField === AppearanceTab.NameField ? "appearance.saving" : "appearance.save")
                        busy: view.appearance.savingField === AppearanceTab.NameField
                        active: view.appearance.savingField === AppearanceTab.NoField
                        onClicked: view.appearance.saveName()
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Row {
                    spacing: 10
                    Text {
                        text: Tr.t("appearance.description")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "appearanceDescriptionCount"
                        text: view.appearance.description.length + "/400"
                        color: Theme.textFaint
                        font.family: Theme.monoFont
                        font.pixelSize: 12
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    TextArea {
                        id: descriptionField
                        objectName: "appearanceDescription"
                        width: parent.width - (descriptionSave.visible ? descriptionSave.width + 10 : 0)
                        height: font.pixelSize * 1.45 * 4 + topPadding + bottomPadding
                        wrapMode: TextEdit.Wrap
                        inputMethodHints: Qt.ImhNoPredictiveText
                        placeholderText: Tr.t("appearance.descriptionPlaceholder")
                        placeholderTextColor: Theme.textFaint
                        text: view.appearance.description
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 15
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: Theme.wash
                            border.color: descriptionField.activeFocus ? Theme.accent : Theme.hairline
                        }
                        // At most 400 characters: what goes beyond is cut, the caret kept.
                        onTextChanged: {
                            if (text.length > 400) {
                                // Cut in place: assigning the text would undo its binding to the draft.
                                const caret = Math.min(cursorPosition, 400)
                                remove(400, length)
                                cursorPosition = caret
                            }
                            if (text !== view.appearance.description)
                                view.appearance.description = text
                        }
                        Keys.onReturnPressed: (event) => saveOnCtrlEnter(event)
                        Keys.onEnterPressed: (event) => saveOnCtrlEnter(event)
                        function saveOnCtrlEnter(event) {
                            if ((event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) && view.appearance.canSaveDescription)
                                view.appearance.saveDescription()
                            else
                                event.accepted = false
                        }
                    }
                    ZorvButton {
                        id: descriptionSave
                        objectName: "appearanceDescriptionSave"
                        visible: view.appearance.canSaveDescription
                        label: Tr.t(view.appearance.savingField === AppearanceTab.DescriptionField ? "appearance.saving" : "appearance.save")
                        busy: view.appearance.savingField === AppearanceTab.DescriptionField
                        active: view.appearance.savingField === AppearanceTab.NoField
                        onClicked: view.appearance.saveDescription()
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 10
                Row {
                    spacing: 10
                    Text {
                        text: Tr.t("appearance.colors")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Row {
                        objectName: "appearanceSaved"
                        visible: view.appearance.savedTick
                        spacing: 4
                        Text { text: "\u2713"; color: Theme.success; font.pixelSize: 13 }
                        Text {
                            text: Tr.t("appearance.saved")
                            color: Theme.success
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }
                    }
                }
                ColorPickerView {
                    objectName: "appearancePicker"
                    width: parent.width
                    picker: view.appearance.picker
                }
            }
        }
    }

    Column {
        objectName: "appearanceDetail"
        anchors.left: fields.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        spacing: 12

        Text {
            text: Tr.t("appearance.eyebrow").toUpperCase()
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.letterSpacing: 1.4
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "appearanceTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: view.appearance.name !== "" ? view.appearance.name : view.editor.editedId
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            text: view.appearance.description !== "" ? view.appearance.description : Tr.t("appearance.noDescription")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                // Three fixed chips that follow the colours: a colour drag changes their texts,
                // it does not make new chips every frame.
                model: ["accent_color", "accent_color_secondary", "glow_color"]
                delegate: Rectangle {
                    required property string modelData
                    readonly property string colour: view.appearance.visuals[modelData] || ""
                    width: chipRow.implicitWidth + 18
                    height: 26
                    radius: 13
                    color: Theme.wash
                    border.color: Theme.hairline
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12; height: 12; radius: 6
                            color: Colors.hex(parent.parent.colour)
                            border.color: Theme.hairlineStrong
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: parent.parent.colour
                            color: Theme.text
                            font.family: Theme.monoFont
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
        ErrorLine {
            objectName: "appearanceError"
            width: parent.width
            text: view.appearance.error
            onDismissed: view.appearance.dismissError()
        }
    }
}
