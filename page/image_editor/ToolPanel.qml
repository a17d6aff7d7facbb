import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Zorv.Core
import Zorv.ImageEditor

// The tool panel under the viewer for the open category and submenu.
Item {
    id: panel
    required property ImageEditorSession session
    required property size imageSize
    readonly property EditorProvider editor: session.editor
    readonly property string view: editor.category === "" ? "home"
        : editor.category === "generation" ? "generation"
        : editor.submenu !== "" ? editor.category + ":" + editor.submenu : editor.category
    signal promptPressed()

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    function ratioOptions(list) {
        return list.map(v => ({ value: v, label: v === "match_input_image" ? Tr.t("editor.resize.match") : v }))
    }

    Loader {
        id: loader
        width: parent.width
        sourceComponent: {
            switch (panel.view) {
            case "generation": return generation
            case "edit": return editMenu
            case "edit:resize": return resize
            case "edit:area": return area
            case "edit:background": return background
            case "edit:perspective": return perspective
            case "prompting": return promptingMenu
            case "prompting:metaprompting": return metaprompting
            case "prompting:alternatives": return alternatives
            case "effects": return effectsMenu
            case "effects:genres": return effectStrip
            case "effects:lighting": return effectStrip
            default: return null
            }
        }
        opacity: 0
        onLoaded: fade.restart()
        NumberAnimation { id: fade; target: loader; property: "opacity"; from: 0; to: 1; duration: Theme.duration }
    }

    component SubmenuRow: Row {
        property var entries: []
        spacing: 10
        Repeater {
            model: parent.entries
            delegate: EditorButton {
                required property var modelData
                objectName: "submenu-" + modelData.key
                label: Tr.t(modelData.label)
                onClicked: panel.editor.openSubmenu(modelData.key)
            }
        }
    }

    Component {
        id: generation
        PromptBox {
            objectName: "generationPrompt"
            editor: panel.editor
            images: panel.session.images
            session: panel.session
            text: panel.editor.sharedPrompt
            onTextEdited: (t) => panel.editor.sharedPrompt = t
            placeholder: panel.editor.sharedAttachments.length > 0 ? Tr.t("editor.gen.placeholderEditing") : Tr.t("editor.gen.placeholder")
            focusOnOpen: true
            allowAttachments: true
            attachments: panel.editor.sharedAttachments
            onRemoveAttachment: (id) => panel.editor.removeSharedAttachment(id)
            showMetaButton: true
            onSend: panel.editor.trigger("generation")
            onPointerPressed: panel.promptPressed()
            EditorSelect {
                objectName: "aspectSelect"
                options: panel.ratioOptions(panel.editor.genAspectOptions)
                value: panel.editor.proportion
                onChosen: (v) => panel.editor.proportion = v
            }
        }
    }

    Component {
        id: editMenu
        Item {
            implicitHeight: 48
            SubmenuRow {
                anchors.centerIn: parent
                entries: [{ key: "resize", label: "editor.sub.resize" }, { key: "area", label: "editor.sub.area" },
                          { key: "background", label: "editor.sub.background" }, { key: "perspective", label: "editor.sub.perspective" }]
            }
        }
    }

    Component {
        id: promptingMenu
        Item {
            implicitHeight: 48
            SubmenuRow {
                anchors.centerIn: parent
                entries: [{ key: "metaprompting", label: "editor.sub.metaprompting" },
                          { key: "alternatives", label: "editor.sub.alternatives" }]
            }
        }
    }

    Component {
        id: effectsMenu
        Item {
            implicitHeight: 48
            SubmenuRow {
                anchors.centerIn: parent
                entries: [{ key: "genres", label: "editor.sub.genres" }, { key: "lighting", label: "editor.sub.lighting" }]
            }
        }
    }

    Component {
        id: resize
        Item {
            implicitHeight: 56
            Row {
                anchors.centerIn: parent
                spacing: 14
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text { text: Tr.t("editor.resize.currently"); color: Theme.textFaint; font.family: Theme.bodyFont; font.pixelSize: 11 }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "currentSize"
                        text: panel.imageSize.width > 0 ? panel.imageSize.width + " × " + panel.imageSize.height : "—"
                        color: Theme.text
                        font.family: Theme.monoFont
                        font.pixelSize: 14
                    }
                }
                Text { text: "→"; color: Theme.textMuted; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text { text: Tr.t("editor.resize.new"); color: Theme.textFaint; font.family: Theme.bodyFont; font.pixelSize: 11 }
                    Row {
                        spacing: 6
                        EditorSelect {
                            objectName: "resizeSelect"
                            options: panel.ratioOptions(panel.editor.resizeAspectOptions)
                            value: panel.editor.resizeProportion
                            onChosen: (v) => panel.editor.resizeProportion = v
                        }
                        EditorSelect {
                            objectName: "resolutionSelect"
                            visible: panel.editor.resolutionOptions.length > 0
                            options: panel.editor.resolutionOptions.map(v => ({ value: v, label: v }))
                            value: panel.editor.resizeResolution
                            hint: Tr.t("editor.resize.resolutionHint")
                            onChosen: (v) => panel.editor.resizeResolution = v
                        }
                    }
                }
                EditorButton {
                    objectName: "resizeSend"
                    anchors.verticalCenter: parent.verticalCenter
                    label: Tr.t("editor.send")
                    active: true
                    enabled: !panel.editor.busy
                    onClicked: panel.editor.trigger("reshape")
                }
            }
        }
    }

    Component {
        id: area
        Column {
            spacing: 10
            Row {
                spacing: 18
                anchors.horizontalCenter: parent.horizontalCenter
                BrushSlider {
                    objectName: "brushSize"
                    label: Tr.t("editor.area.size")
                    from: 4
                    to: 200
                    value: panel.editor.brushSize
                    onMoved: (v) => { panel.editor.brushSize = Math.round(v); preview.show() }
                }
                BrushSlider {
                    objectName: "brushSoftness"
                    label: Tr.t("editor.area.softness")
                    from: 0
                    to: 100
                    value: panel.editor.brushSoftness * 100
                    onMoved: (v) => { panel.editor.brushSoftness = v / 100; preview.show() }
                }
                BrushPreview {
                    id: preview
                    size: panel.editor.brushSize
                    softness: panel.editor.brushSoftness
                }
            }
            PromptBox {
                objectName: "areaPrompt"
                width: parent.width
                editor: panel.editor
                images: panel.session.images
                session: panel.session
                text: panel.editor.sharedPrompt
                onTextEdited: (t) => panel.editor.sharedPrompt = t
                placeholder: Tr.t("editor.area.placeholder")
                allowAttachments: true
                attachments: panel.editor.sharedAttachments
                onRemoveAttachment: (id) => panel.editor.removeSharedAttachment(id)
                showMetaButton: true
                onSend: panel.editor.trigger("inpainting")
                onPointerPressed: panel.promptPressed()
            }
        }
    }

    Component {
        id: background
        PromptBox {
            objectName: "backgroundPrompt"
            editor: panel.editor
            images: panel.session.images
            session: panel.session
            text: panel.editor.bgPrompt
            onTextEdited: (t) => panel.editor.bgPrompt = t
            placeholder: Tr.t("editor.bg.placeholder")
            focusOnOpen: true
            onSend: panel.editor.trigger("transparency")
            onPointerPressed: panel.promptPressed()
        }
    }

    Component {
        id: perspective
        Column {
            spacing: 10
            ListView {
                objectName: "perspectiveStrip"
                width: parent.width
                height: 112
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: EditorPresets.perspectives
                delegate: PerspectiveTile {
                    required property var modelData
                    required property int index
                    objectName: "perspective-" + modelData.key
                    name: modelData.name
                    faces: EditorPresets.cubeFaces(index)
                    edges: EditorPresets.cubeEdges(index)
                    selected: panel.editor.selectedPerspective === index
                    onClicked: panel.editor.selectPerspective(index, modelData.prompt)
                }
            }
            EditorButton {
                objectName: "perspectiveApply"
                anchors.horizontalCenter: parent.horizontalCenter
                label: Tr.t("editor.apply")
                active: enabled
                enabled: panel.editor.selectedPerspective >= 0 && !panel.editor.busy
                onClicked: panel.editor.trigger("perspective")
            }
        }
    }

    Component {
        id: metaprompting
        PromptBox {
            objectName: "metaPrompt"
            editor: panel.editor
            images: panel.session.images
            session: panel.session
            text: panel.editor.sharedPrompt
            onTextEdited: (t) => panel.editor.sharedPrompt = t
            placeholder: Tr.t("editor.meta.placeholder")
            variant: "star"
            focusOnOpen: true
            onSend: panel.editor.trigger("improve")
            onPointerPressed: panel.promptPressed()
            EditorSelect {
                objectName: "styleSelect"
                hint: Tr.t("editor.meta.styleHint")
                options: EditorPresets.styles.map(s => ({ value: s.key, label: Tr.t(s.label), hint: Tr.t(s.hint) }))
                value: panel.editor.metaStyle
                onChosen: (v) => panel.editor.metaStyle = v
            }
            EditorSelect {
                objectName: "intensitySelect"
                hint: Tr.t("editor.meta.intensityHint")
                options: [{ value: "low", label: Tr.t("editor.meta.low") }, { value: "medium", label: Tr.t("editor.meta.medium") },
                          { value: "high", label: Tr.t("editor.meta.high") }]
                value: panel.editor.intensity
                onChosen: (v) => panel.editor.intensity = v
            }
        }
    }

    Component {
        id: alternatives
        Column {
            spacing: 8
            Repeater {
                model: panel.editor.alternatives
                delegate: PromptCard {
                    required property var modelData
                    objectName: modelData.id
                    width: parent.width
                    prompt: modelData.prompt
                    onToMeta: panel.editor.sendToMeta(modelData.prompt)
                    onToGenerator: panel.editor.sendToGenerator(modelData.prompt, true)
                }
            }
            PromptBox {
                objectName: "altPrompt"
                width: parent.width
                editor: panel.editor
                images: panel.session.images
                session: panel.session
                text: panel.editor.altPrompt
                onTextEdited: (t) => panel.editor.altPrompt = t
                placeholder: Tr.t("editor.alt.placeholder")
                allowAttachments: true
                attachmentTarget: "alt"
                attachments: panel.editor.altAttachments
                onRemoveAttachment: (id) => panel.editor.removeAltAttachment(id)
                onSend: panel.editor.trigger("alternatives")
                onPointerPressed: panel.promptPressed()
                EditorSelect {
                    objectName: "quantitySelect"
                    options: [2, 3, 4, 5].map(v => ({ value: String(v), label: String(v) }))
                    value: String(panel.editor.altQuantity)
                    onChosen: (v) => panel.editor.altQuantity = Number(v)
                }
            }
        }
    }

    Component {
        id: effectStrip
        Column {
            id: strip
            spacing: 10
            readonly property var table: panel.editor.submenu === "genres" ? EditorPresets.genres : EditorPresets.lighting
            readonly property var selected: {
                for (let i = 0; i < table.length; ++i)
                    if (table[i].key === panel.editor.selectedEffect) return table[i]
                return null
            }
            PromptCard {
                objectName: "effectCard"
                width: parent.width
                visible: strip.selected !== null
                prompt: strip.selected ? strip.selected.prompt : ""
                showApply: true
                busy: panel.editor.busy
                onToMeta: panel.editor.sendToMeta(prompt)
                onToGenerator: panel.editor.sendToGenerator(prompt, true)
                onApply: panel.editor.trigger("effect")
            }
            ListView {
                objectName: "effectStrip"
                width: parent.width
                height: 116
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: strip.table
                delegate: EffectTile {
                    required property var modelData
                    objectName: "effect-" + modelData.key
                    name: modelData.name
                    thumb: modelData.thumb
                    selected: panel.editor.selectedEffect === modelData.key
                    onClicked: panel.editor.selectEffect(selected ? "" : modelData.key)
                }
            }
        }
    }
}
