import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Tools

// "Generate an icon with AI", over the create dialog. It cannot be closed while it generates.
Popup {
    id: dialog
    required property ToolsSession session
    required property McpCreateForm form

    IconGenerator {
        id: generator
        session: dialog.session
        form: dialog.form
        onGenerated: dialog.close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 48 : 560)
    modal: true
    focus: true
    padding: 24
    visible: true
    closePolicy: generator.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.surfaceRaised
        border.color: Theme.hairlineStrong
    }

    contentItem: Column {
        spacing: 12
        Item {
            width: parent.width
            height: 32
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("mcp.iconGen.title")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            RoundIconButton {
                anchors.right: parent.right
                size: 32
                glyph: "×"
                label: Tr.t("mcp.create.cancel")
                onActivated: if (!generator.busy) dialog.close()
            }
        }
        Text {
            visible: !generator.hasSubject
            width: parent.width
            wrapMode: Text.WordWrap
            text: Tr.t("mcp.iconGen.needInfo")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        Text {
            text: Tr.t("mcp.iconGen.model")
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        ComboBox {
            id: models
            objectName: "mcpIconModel"
            width: parent.width
            enabled: generator.models.length > 0 && !generator.busy && !generator.loadingModels
            model: generator.loadingModels ? [Tr.t("mcp.iconGen.modelLoading")]
                 : generator.models.length === 0 ? [Tr.t("mcp.iconGen.modelNone")]
                 : generator.models.map(m => generator.shortName(m))
            currentIndex: Math.max(0, generator.models.indexOf(generator.model))
            onActivated: (index) => { if (generator.models.length > index) generator.model = generator.models[index] }
        }
        Text {
            text: Tr.t("mcp.iconGen.promptLabel")
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        Rectangle {
            width: parent.width
            height: 6 * 19 + 22
            radius: Theme.radiusSmall
            color: Theme.background
            border.color: prompt.activeFocus ? Theme.accent : Theme.hairline
            ScrollView {
                anchors.fill: parent
                TextArea {
                    id: prompt
                    objectName: "mcpIconPrompt"
                    enabled: generator.hasSubject && !generator.busy
                    wrapMode: TextEdit.Wrap
                    text: generator.prompt
                    color: Theme.text
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                    background: null
                    onTextChanged: if (text !== generator.prompt) generator.prompt = text
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: text !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: generator.errorKey !== "" ? Tr.t(generator.errorKey) : generator.error
            color: Theme.danger
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            ZorvButton {
                kind: "quiet"
                label: Tr.t("mcp.create.cancel")
                active: !generator.busy
                onClicked: if (active) dialog.close()
            }
            ZorvButton {
                objectName: "mcpIconGenerateStart"
                label: generator.busy ? Tr.t("mcp.iconGen.generating") : Tr.t("mcp.iconGen.generate")
                busy: generator.busy
                active: generator.canGenerate
                onClicked: if (active) generator.generate()
            }
        }
    }

    // While it generates: a small animation over the dialog.
    Rectangle {
        parent: dialog.background
        anchors.fill: parent
        radius: Theme.radiusLarge
        visible: generator.busy
        color: Qt.rgba(0, 0, 0, 0.55)
        Column {
            anchors.centerIn: parent
            spacing: 12
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 34
                height: 34
                running: generator.busy
            }
            Text {
                text: Tr.t("mcp.iconGen.generating")
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }
    }
}
