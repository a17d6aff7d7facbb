import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core

// A dark text field with an error line under it.
Column {
    id: field
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property alias echoMode: input.echoMode
    property alias input: input
    property string error: ""
    property bool enabledField: true
    signal accepted()

    spacing: 6

    TextField {
        id: input
        width: field.width
        height: 46
        enabled: field.enabledField
        color: Theme.text
        placeholderTextColor: Theme.textFaint
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.text
        font.family: Theme.bodyFont
        font.pixelSize: 15
        leftPadding: 16
        rightPadding: 16
        onAccepted: field.accepted()
        background: Rectangle {
            radius: Theme.radius
            color: input.activeFocus ? Theme.surfaceRaised : Theme.surface
            border.width: 1
            border.color: field.error !== "" ? Theme.danger : input.activeFocus ? Theme.accent : Theme.hairline
            Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }
        }
    }

    Text {
        textFormat: Text.PlainText
        visible: field.error !== ""
        text: field.error
        color: Theme.danger
        font.family: Theme.bodyFont
        font.pixelSize: 12
        leftPadding: 4
    }
}
