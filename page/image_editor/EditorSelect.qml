import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// A button showing the chosen option that opens the list of options; each option is
// {value, label, hint}. Choosing one calls `chosen` and closes the list.
Item {
    id: select
    property var options: []
    property string value
    property string hint
    property bool enabled: true
    signal chosen(string value)

    readonly property var current: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === value) return options[i]
        return null
    }

    implicitWidth: chip.implicitWidth
    implicitHeight: 32

    EditorButton {
        id: chip
        objectName: "selectChip"
        anchors.fill: parent
        compact: true
        enabled: select.enabled
        label: (select.current ? select.current.label : select.value) + "  ▾"
        hint: select.hint
        onClicked: list.opened ? list.close() : list.open()
    }

    Popup {
        id: list
        objectName: "selectList"
        y: -implicitHeight - 6
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: Theme.radiusSmall
            color: Theme.surfaceRaised
            border.color: Theme.hairlineStrong
        }
        contentItem: Column {
            spacing: 2
            Repeater {
                model: select.options
                delegate: AbstractButton {
                    id: option
                    required property var modelData
                    objectName: "option-" + modelData.value
                    width: Math.max(160, implicitWidth)
                    implicitWidth: optionColumn.implicitWidth + 20
                    implicitHeight: optionColumn.implicitHeight + 12
                    hoverEnabled: true
                    background: Rectangle {
                        radius: 6
                        color: option.modelData.value === select.value ? Theme.accentSoft
                             : option.hovered ? Theme.wash : "transparent"
                    }
                    contentItem: Column {
                        id: optionColumn
                        leftPadding: 10
                        topPadding: 6
                        Text {
                            textFormat: Text.PlainText
                            text: option.modelData.label
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 13
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: (option.modelData.hint || "") !== ""
                            text: option.modelData.hint || ""
                            color: Theme.textFaint
                            font.family: Theme.bodyFont
                            font.pixelSize: 11
                        }
                    }
                    onClicked: {
                        select.chosen(modelData.value)
                        list.close()
                    }
                }
            }
        }
    }
}
