import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Support

// The report form: kind, the user's text, what is attached, and Send / Save / Cancel.
Column {
    id: form
    required property SupportDialogState support

    // The dialog has been on screen long enough for the main field to take the keyboard.
    function focusMain() { mainField.input.forceActiveFocus(Qt.OtherFocusReason) }

    spacing: 16

    Column {
        width: form.width
        spacing: 8
        Text {
            text: Tr.t("support.label")
            color: Theme.accent
            font.family: Theme.bodyFont
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            font.capitalization: Font.AllUppercase
        }
        Text {
            textFormat: Text.PlainText
            objectName: "supportTitle"
            width: form.width
            wrapMode: Text.Wrap
            text: form.support.titleText
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
        }
        Text {
            textFormat: Text.PlainText
            objectName: "supportHint"
            width: form.width
            wrapMode: Text.Wrap
            text: form.support.hintText
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
            lineHeight: 1.15
        }
    }

    // The kind switch: two pills in one track.
    Rectangle {
        width: kinds.implicitWidth + 8
        height: 40
        radius: height / 2
        color: Theme.wash
        border.width: 1
        border.color: Theme.hairline
        Row {
            id: kinds
            anchors.centerIn: parent
            spacing: 4
            KindPill { objectName: "kindBug"; kind: SupportDialogState.Bug; label: Tr.t("support.kind.bug") }
            KindPill { objectName: "kindFeedback"; kind: SupportDialogState.Feedback; label: Tr.t("support.kind.feedback") }
        }
    }

    SupportTextArea {
        id: mainField
        objectName: "mainField"
        width: form.width
        boxHeight: 132
        label: form.support.mainLabelText
        placeholder: form.support.mainPlaceholderText
        text: form.support.message
        readOnly: form.support.busy
        onEdited: (text) => form.support.message = text
    }

    SupportTextArea {
        objectName: "stepsField"
        visible: form.support.kind === SupportDialogState.Bug
        width: form.width
        boxHeight: 96
        label: Tr.t("support.field.steps")
        placeholder: Tr.t("support.field.stepsPlaceholder")
        text: form.support.steps
        readOnly: form.support.busy
        onEdited: (text) => form.support.steps = text
    }

    Column {
        width: form.width
        spacing: 8
        Text {
            text: Tr.t("support.field.email")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        ZorvField {
            objectName: "emailField"
            width: form.width
            placeholder: Tr.t("support.field.emailPlaceholder")
            text: form.support.contactEmail
            enabledField: !form.support.busy
            input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onTextChanged: form.support.contactEmail = text
        }
    }

    SupportAttachments {
        visible: form.support.kind === SupportDialogState.Bug
        width: form.width
        support: form.support
    }

    component KindPill: Rectangle {
        id: pill
        property int kind
        property string label
        readonly property bool chosen: form.support.kind === kind
        width: pillText.implicitWidth + 32
        height: 32
        radius: height / 2
        color: chosen ? Theme.accent : pillHover.hovered ? Theme.washHover : "transparent"
        border.width: pill.activeFocus ? 2 : 0
        border.color: Theme.text
        opacity: form.support.busy && !chosen ? 0.5 : 1
        Behavior on color { ColorAnimation { duration: Theme.durationFast } }
        activeFocusOnTab: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: chosen
        Keys.onReturnPressed: form.support.kind = kind
        Keys.onEnterPressed: form.support.kind = kind
        Keys.onSpacePressed: form.support.kind = kind
        Text {
            textFormat: Text.PlainText
            id: pillText
            anchors.centerIn: parent
            text: pill.label
            color: pill.chosen ? "white" : Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        HoverHandler { id: pillHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: form.support.kind = pill.kind }
    }
}
