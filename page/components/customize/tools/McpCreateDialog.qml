import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Conversation
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// "Create an MCP": the page's saved input, edited in place, so closing loses nothing.
Popup {
    id: dialog
    required property ToolsSession session
    property bool busy: false   // another installation runs: nothing can start
    readonly property McpCreateInput input: session.createInput
    readonly property McpCreateForm createForm: form
    signal submitted()

    McpCreateForm {
        id: form
        input: dialog.input
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(680, parent ? parent.width - 48 : 680)
    height: Math.min(body.implicitHeight + 56, parent ? parent.height - 48 : 800)
    modal: true
    focus: true
    padding: 28
    visible: true
    closePolicy: form.generatorOpen ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: nameField.input.forceActiveFocus()
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.surfaceRaised
        border.color: Theme.hairlineStrong
        // Drags inside the dialog stay here, and a drop beside the icon box takes nothing.
        DropArea {
            anchors.fill: parent
            onDropped: (drop) => drop.accepted = false
        }
    }

    contentItem: Flickable {
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: body
            width: parent.width
            spacing: 12

            Item {
                width: parent.width
                height: 34
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("mcp.create.title")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                }
                RoundIconButton {
                    anchors.right: parent.right
                    size: 34
                    glyph: "×"
                    label: Tr.t("mcp.create.cancel")
                    onActivated: dialog.close()
                }
            }

            Row {
                width: parent.width
                spacing: 18
                // The icon box.
                Column {
                    spacing: 8
                    Rectangle {
                        id: iconBox
                        objectName: "mcpIconBox"
                        width: 112
                        height: 112
                        radius: Theme.radius
                        color: Theme.background
                        border.width: form.iconVerdict !== 0 ? 2 : 1
                        border.color: form.iconVerdict === 1 ? Theme.accent : form.iconVerdict === 2 ? Theme.danger : Theme.hairline
                        Image {
                            id: iconImage
                            anchors.fill: parent
                            anchors.margins: 8
                            visible: dialog.input.icon !== ""
                            source: dialog.input.icon
                            fillMode: Image.PreserveAspectFit
                            sourceSize: Qt.size(256, 256)
                        }
                        Spinner {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            visible: form.converting
                            running: visible
                        }
                        RoundIconButton {
                            objectName: "mcpIconAdd"
                            anchors.centerIn: parent
                            visible: dialog.input.icon === "" && !form.converting
                            size: 44
                            glyph: "+"
                            label: Tr.t("mcp.create.iconAdd")
                            ThreadToolTip {
                                visible: parent.hovered
                                text: Tr.t("mcp.create.iconHint")
                            }
                            onActivated: iconChooser.open()
                        }
                        Row {
                            visible: dialog.input.icon !== ""
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 4
                            spacing: 4
                            RoundIconButton {
                                size: 26
                                glyph: "⧉"
                                label: form.copied ? Tr.t("mcp.create.iconCopied") : Tr.t("mcp.create.iconCopy")
                                ThreadToolTip {
                                    visible: parent.hovered || form.copied
                                    text: parent.label
                                }
                                onActivated: form.copyIcon()
                            }
                            RoundIconButton {
                                size: 26
                                glyph: "×"
                                label: Tr.t("mcp.create.iconRemove")
                                ThreadToolTip {
                                    visible: parent.hovered
                                    text: parent.label
                                }
                                onActivated: form.removeIcon()
                            }
                        }
                        DropArea {
                            anchors.fill: parent
                            // Every file may be dropped: the box's mark warns, and a file that is
                            // not a picture sets the icon's error when it is taken.
                            onEntered: (drag) => form.iconDragEntered(drag.urls)
                            onExited: form.iconDragLeft()
                            onDropped: (drop) => form.iconDropped(drop.urls)
                        }
                    }
                    ZorvButton {
                        objectName: "mcpIconGenerate"
                        width: 112
                        implicitHeight: 34
                        kind: "outline"
                        label: "✦ " + Tr.t("mcp.create.iconGenerate")
                        onClicked: form.generatorOpen = true
                    }
                }
                Column {
                    width: parent.width - 112 - 18
                    spacing: 6
                    Label { text: Tr.t("mcp.create.name") + " *" }
                    ZorvField {
                        id: nameField
                        objectName: "mcpCreateName"
                        width: parent.width
                        placeholder: Tr.t("mcp.create.namePlaceholder")
                        text: dialog.input.name
                        error: form.nameInvalid ? " " : ""
                        input.onTextEdited: dialog.input.name = input.text
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: dialog.input.packageId !== "" ? Tr.t("mcp.create.idPreview") + "  " + dialog.input.packageId
                                                            : Tr.t("mcp.create.iconHint")
                        color: Theme.textMuted
                        font.family: dialog.input.packageId !== "" ? Theme.monoFont : Theme.bodyFont
                        font.pixelSize: 12
                    }
                    Text {
                        visible: form.iconError
                        text: Tr.t("mcp.err.icon")
                        color: Theme.danger
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                    Label { text: Tr.t("mcp.create.description") + " *" }
                    TextBox {
                        objectName: "mcpCreateDescription"
                        width: parent.width
                        rows: 2
                        invalid: form.descriptionInvalid
                        placeholderText: Tr.t("mcp.create.descriptionPlaceholder")
                        text: dialog.input.description
                        onTextChanged: if (text !== dialog.input.description) dialog.input.description = text
                    }
                }
            }

            Label { text: Tr.t("mcp.create.servers") + " *" }
            TextBox {
                objectName: "mcpCreateServers"
                width: parent.width
                rows: 7
                mono: true
                invalid: form.serversErrorKey !== ""
                placeholderText: '{\n  "my-server": {\n    "command": "npx",\n    "args": ["-y", "@scope/my-mcp"]\n  }\n}'
                text: dialog.input.servers
                onTextChanged: if (text !== dialog.input.servers) dialog.input.servers = text
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.create.serversHint")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "mcpCreateServersError"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.WordWrap
                text: form.serversErrorKey !== "" ? Tr.t(form.serversErrorKey) : ""
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }

            Text {
                textFormat: Text.PlainText
                text: (dialog.input.advancedOpen ? "▾ " : "▸ ") + Tr.t("mcp.create.advanced")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 13
                font.weight: Font.Medium
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.input.advancedOpen = !dialog.input.advancedOpen
                }
            }
            Column {
                visible: dialog.input.advancedOpen
                width: parent.width
                spacing: 8
                Label { text: Tr.t("mcp.create.categories") }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: dialog.input.categories
                        delegate: Rectangle {
                            required property string modelData
                            height: 28
                            width: chip.implicitWidth + 36
                            radius: 14
                            color: Theme.accentSoft
                            Text {
                                textFormat: Text.PlainText
                                id: chip
                                anchors.left: parent.left
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData
                                color: Theme.text
                                font.family: Theme.bodyFont
                                font.pixelSize: 12
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: "×"
                                color: Theme.textMuted
                                ThreadToolTip {
                                    visible: removeMouse.containsMouse
                                    text: Tr.t("mcp.create.categoryRemove")
                                }
                                MouseArea {
                                    id: removeMouse
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: dialog.input.removeCategory(modelData)
                                }
                            }
                        }
                    }
                    ZorvField {
                        id: categoryField
                        objectName: "mcpCreateCategory"
                        width: 220
                        placeholder: Tr.t("mcp.create.categoriesPlaceholder")
                        text: form.categoryText
                        input.onTextEdited: form.categoryText = input.text
                        onAccepted: form.commitCategory()
                        input.onActiveFocusChanged: if (!input.activeFocus) form.commitCategory()
                        input.Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Backspace && form.backspace())
                                event.accepted = true
                        }
                    }
                }
                Label { text: Tr.t("mcp.create.id") }
                ZorvField {
                    objectName: "mcpCreateId"
                    width: parent.width
                    input.font.family: Theme.monoFont
                    placeholder: dialog.input.nameId !== "" ? dialog.input.nameId : Tr.t("mcp.create.idPlaceholder")
                    text: dialog.input.customId
                    input.onTextEdited: dialog.input.customId = input.text
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: Tr.t("mcp.create.idHint")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                }
            }

            Text {
                visible: dialog.busy
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.job.busy")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                ZorvButton {
                    kind: "quiet"
                    label: Tr.t("mcp.create.cancel")
                    onClicked: dialog.close()
                }
                ZorvButton {
                    objectName: "mcpCreateSubmit"
                    label: Tr.t("mcp.create.submit")
                    active: !dialog.busy
                    onClicked: if (active && form.submit()) dialog.submitted()
                }
            }
        }
    }

    Loader {
        active: form.generatorOpen
        sourceComponent: IconGeneratorDialog {
            objectName: "mcpIconGenerator"
            session: dialog.session
            form: dialog.createForm
            onClosed: dialog.createForm.generatorOpen = false
        }
    }

    Loader {
        id: iconChooser
        active: false
        function open() {
            active = false
            active = true
            item.open()
        }
        sourceComponent: FileChooser {
            nameFilters: ["*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif", "*.bmp", "*.svg", "*.tif", "*.tiff"]
            onChosen: (url) => { form.takeIconFile(url); iconChooser.active = false }
            onDismissed: iconChooser.active = false
        }
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.bodyFont
        font.pixelSize: 13
        font.weight: Font.Medium
    }

    // A framed text area of a few rows.
    component TextBox: Rectangle {
        id: box
        property alias text: area.text
        property alias placeholderText: area.placeholderText
        property int rows: 2
        property bool mono: false
        property bool invalid: false
        height: rows * 19 + 22
        radius: Theme.radiusSmall
        color: Theme.background
        border.color: invalid ? Theme.danger : area.activeFocus ? Theme.accent : Theme.hairline
        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            TextArea {
                id: area
                wrapMode: box.mono ? TextEdit.NoWrap : TextEdit.Wrap
                color: Theme.text
                placeholderTextColor: Theme.textFaint
                selectByMouse: true
                font.family: box.mono ? Theme.monoFont : Theme.bodyFont
                font.pixelSize: 13
                background: null
                Keys.onTabPressed: (event) => { nextItemInFocusChain().forceActiveFocus(); event.accepted = true }
            }
        }
    }
}
