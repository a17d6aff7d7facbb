import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor

// The new-agent wizard: name, description, power-on, colours and model, then the new agent's
// core. The state is the page's (NewAgentProvider); this screen only shows it.
FocusScope {
    id: screen
    required property NewAgentProvider wizard
    required property CoreStage coreStage
    // While the first-run tutorial runs, the done step's click finishes it instead.
    property bool tutorialActive: false
    // The done step's click: the centre of the core on screen, in window coordinates.
    signal finished(point centre)
    signal leave()

    readonly property int step: wizard.step
    readonly property bool early: step === NewAgentProvider.Identity || step === NewAgentProvider.Description

    Component.onCompleted: {
        wizard.opened()
        focusStep()
    }

    CoreStageClaim {
        stage: screen.coreStage
        active: screen.visible && screen.step !== NewAgentProvider.Done
        visuals: screen.wizard.visuals
        emphasis: CoreStageClaim.Core
        power: screen.wizard.poweredOn ? 1 : 0
        box: screen.early ? introCore : panelCore
        fill: screen.early ? 0.74 : 0.78
    }

    // Identity and description: the intro text with the switched-off core beside it.
    RowLayout {
        id: intro
        objectName: "wizardIntro"
        visible: screen.early
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 1040)
        height: Math.min(parent.height - 160, 460)
        spacing: 40

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            spacing: 16

            Text {
                textFormat: Text.PlainText
                text: Tr.t(screen.step === NewAgentProvider.Identity ? "wizard.identity.eyebrow" : "wizard.description.eyebrow").toUpperCase()
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.letterSpacing: 1.6
                font.weight: Font.DemiBold
            }
            Text {
                visible: screen.step === NewAgentProvider.Description
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: Tr.t("wizard.description.heading")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 30
                font.weight: Font.DemiBold
            }

            // The name, with the id it makes shown under it.
            ColumnLayout {
                visible: screen.step === NewAgentProvider.Identity
                Layout.fillWidth: true
                spacing: 10
                TextField {
                    id: nameField
                    objectName: "wizardName"
                    Layout.fillWidth: true
                    maximumLength: 60
                    inputMethodHints: Qt.ImhNoPredictiveText
                    placeholderText: Tr.t("wizard.identity.placeholder")
                    placeholderTextColor: Theme.textFaint
                    text: screen.wizard.displayName
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 36
                    font.weight: Font.DemiBold
                    background: Rectangle {
                        color: "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: nameField.activeFocus ? Theme.accent : Theme.hairlineStrong
                        }
                    }
                    onTextEdited: screen.wizard.displayName = text
                    onAccepted: screen.wizard.next()
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "wizardIdPreview"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: screen.wizard.agentId !== "" ? screen.wizard.agentId : Tr.t("wizard.identity.idPlaceholder")
                    color: screen.wizard.agentId !== "" ? Theme.textMuted : Theme.textFaint
                    font.family: Theme.monoFont
                    font.pixelSize: 14
                }
            }

            ScrollView {
                visible: screen.step === NewAgentProvider.Description
                Layout.fillWidth: true
                // A fixed width to start from: the wrapped text does not drive the layout's width.
                Layout.preferredWidth: 420
                Layout.preferredHeight: descriptionField.font.pixelSize * 1.45 * 5 + 24
                contentWidth: availableWidth
                TextArea {
                    id: descriptionField
                    objectName: "wizardDescription"
                    wrapMode: TextEdit.Wrap
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: screen.wizard.description
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 17
                    background: Rectangle {
                        radius: Theme.radius
                        color: Theme.wash
                        border.color: descriptionField.activeFocus ? Theme.accent : Theme.hairline
                    }
                    // At most 400 characters: a longer paste is cut, the caret kept in place.
                    onTextChanged: {
                        if (text.length > 400) {
                            // Cut in place: assigning the text would undo its binding to the draft.
                            const caret = Math.min(cursorPosition, 400)
                            remove(400, length)
                            cursorPosition = caret
                        }
                        if (text !== screen.wizard.description)
                            screen.wizard.description = text
                    }
                    Keys.onReturnPressed: (event) => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            screen.wizard.next()
                    }
                    Keys.onEnterPressed: (event) => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            screen.wizard.next()
                    }
                }
            }

            Footer { Layout.fillWidth: true; current: screen.early }
        }

        Item {
            id: introCore
            objectName: "wizardIntroCore"
            Layout.preferredWidth: 1
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // From the power-on on: the core beside the step panel.
    RowLayout {
        id: stepLayout
        visible: !screen.early && screen.step !== NewAgentProvider.Done
        anchors.fill: parent
        anchors.margins: 48
        anchors.bottomMargin: 96
        spacing: 36

        Item {
            id: panelCore
            objectName: "wizardPanelCore"
            Layout.fillHeight: true
            Layout.preferredWidth: screen.step === NewAgentProvider.Model ? parent.width * 0.22 : parent.width * 0.42
            Behavior on Layout.preferredWidth { NumberAnimation { duration: Theme.duration; easing.type: Easing.OutCubic } }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Item { Layout.fillHeight: true; visible: screen.step !== NewAgentProvider.Model }

            Text {
                objectName: "wizardPoweringOn"
                visible: screen.step === NewAgentProvider.Building
                text: Tr.t("wizard.build.on")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 30
                font.weight: Font.DemiBold
                SequentialAnimation on opacity {
                    running: screen.step === NewAgentProvider.Building && screen.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.45; duration: 700; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 0.45; to: 1; duration: 700; easing.type: Easing.InOutSine }
                }
            }

            ColumnLayout {
                visible: screen.step === NewAgentProvider.Colors
                spacing: 10
                Text {
                    text: Tr.t("wizard.color.eyebrow").toUpperCase()
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.letterSpacing: 1.6
                    font.weight: Font.DemiBold
                }
                Text {
                    text: Tr.t("wizard.color.heading")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.maximumWidth: 520
                    wrapMode: Text.WordWrap
                    text: Tr.t("wizard.color.hint")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 15
                }
                Loader {
                    objectName: "wizardColorPicker"
                    active: screen.step === NewAgentProvider.Colors
                    Layout.topMargin: 8
                    sourceComponent: ColorPickerView {
                        width: 520
                        picker: screen.wizard.picker
                    }
                }
            }

            Loader {
                objectName: "wizardModelChooser"
                active: screen.step === NewAgentProvider.Model
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: ModelChooserView {
                    chooser: screen.wizard.chooser
                }
            }
            // Bound, so a change of language shows in the heading at once.
            Binding {
                target: screen.wizard.chooser
                property: "heading"
                value: Tr.t("wizard.model.heading")
            }

            Footer {
                visible: current
                current: screen.step === NewAgentProvider.Colors || screen.step === NewAgentProvider.Model
                Layout.fillWidth: true
            }

            Item { Layout.fillHeight: true; visible: screen.step !== NewAgentProvider.Model }
        }
    }

    // Done: the new agent's core, glowing; a click leaves (or finishes the tutorial).
    Column {
        id: done
        objectName: "wizardDone"
        visible: screen.step === NewAgentProvider.Done
        anchors.centerIn: parent
        spacing: 18

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t("wizard.done.eyebrow").toUpperCase()
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.letterSpacing: 1.6
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "wizardDoneName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.wizard.displayName.trim() !== "" ? screen.wizard.displayName.trim() : screen.wizard.agentId
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 40
            font.weight: Font.DemiBold
        }
        Item {
            id: doneCore
            objectName: "wizardDoneCore"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            height: 280
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: doneHint.text
            Accessible.onPressAction: doneCore.activate()
            Keys.onReturnPressed: doneCore.activate()
            Keys.onSpacePressed: doneCore.activate()
            function activate() {
                if (screen.tutorialActive)
                    screen.finished(doneCore.mapToItem(null, width / 2, height / 2))
                else
                    screen.leave()
            }
            scale: doneMouse.containsMouse ? 1.04 : 1
            Behavior on scale { NumberAnimation { duration: Theme.durationFast } }
            CorePreview {
                anchors.fill: parent
                theme: screen.wizard.coreTheme
                selected: true
            }
            MouseArea {
                id: doneMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: doneCore.activate()
            }
        }
        Text {
            textFormat: Text.PlainText
            id: doneHint
            objectName: "wizardDoneHint"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, screen.width - 120)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Tr.t(screen.tutorialActive ? "tutorial.continueHint" : "wizard.done.hint")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 15
        }
    }

    // The steps' focus: the field of the step that opens.
    onStepChanged: focusStep()
    onVisibleChanged: if (visible) focusStep()
    function focusStep() {
        if (step === NewAgentProvider.Identity)
            Qt.callLater(() => nameField.forceActiveFocus())
        else if (step === NewAgentProvider.Description)
            Qt.callLater(() => descriptionField.forceActiveFocus())
        else
            screen.forceActiveFocus()
    }

    // The creation error and the main button.
    component Footer: ColumnLayout {
        // Two footers exist, one per layout; the one in use carries the names.
        property bool current: false
        spacing: 10
        ErrorLine {
            objectName: parent.current ? "wizardError" : ""
            Layout.fillWidth: true
            text: screen.wizard.createError
            onDismissed: screen.wizard.dismissError()
        }
        ZorvButton {
            objectName: parent.current ? "wizardNext" : ""
            Layout.alignment: Qt.AlignLeft
            label: screen.step === NewAgentProvider.Model
                   ? Tr.t(screen.wizard.creating ? "wizard.creating" : "wizard.create")
                   : Tr.t("wizard.continue")
            busy: screen.wizard.creating
            active: screen.wizard.canContinue
            onClicked: screen.wizard.next()
        }
    }
}
