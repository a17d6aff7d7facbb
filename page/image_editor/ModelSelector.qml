import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// The chosen model as a chip; the list offers the models the current view can use (the whole
// catalogue when it has no use).
Column {
    id: selector
    required property EditorProvider editor
    readonly property var choices: editor.modelApplies ? editor.availableModelNames : editor.modelNames
    readonly property bool loading: editor.modelsLoading || (editor.availableModelNames.length === 0 && editor.modelNames.length === 0)
    spacing: 6

    onChoicesChanged: list.close()

    Text {
        text: Tr.t("editor.selectedModel")
        color: Theme.textFaint
        font.family: Theme.bodyFont
        font.pixelSize: 11
    }
    Text {
        objectName: "modelLoading"
        visible: selector.loading
        // A failed catalogue is asked for again every few seconds; until then the failure shows.
        text: selector.editor.modelsError !== "" ? selector.editor.modelsError : Tr.t("model.loading")
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, selector.width > 0 ? selector.width : implicitWidth)
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 13
        ToolTip.visible: loadingHover.hovered
        ToolTip.text: Tr.t("model.loadingHint")
        HoverHandler { id: loadingHover }
    }
    EditorButton {
        id: chip
        objectName: "modelChip"
        visible: !selector.loading
        compact: true
        label: selector.editor.model.split("/").pop() + (enabled ? "  ▾" : "")
        hint: selector.editor.model
        enabled: selector.choices.length > 1
        onClicked: list.opened ? list.close() : list.open()

        Popup {
            id: list
            objectName: "modelList"
            y: chip.height + 6
            padding: 6
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            background: Rectangle { radius: Theme.radiusSmall; color: Theme.surfaceRaised; border.color: Theme.hairlineStrong }
            contentItem: Column {
                spacing: 2
                Repeater {
                    model: selector.choices
                    delegate: EditorButton {
                        required property string modelData
                        objectName: "model-" + modelData
                        compact: true
                        width: 200
                        label: modelData.split("/").pop()
                        hint: modelData
                        active: modelData === selector.editor.model
                        onClicked: {
                            selector.editor.model = modelData
                            list.close()
                        }
                    }
                }
            }
        }
    }
}
