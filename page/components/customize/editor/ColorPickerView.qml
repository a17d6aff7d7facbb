import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Editor

// The colour picker: three slots, a colour area (saturation and value square beside a hue strip),
// the hex field and the presets. The picker's state belongs to its screen, which keeps the
// colours it hands over; this saves nothing.
Column {
    id: view
    required property ColorPicker picker
    readonly property var colors: view.picker.colors

    spacing: 14
    // The colour area's handle is drawn from these, so a drag keeps its hue where the colour
    // alone would lose it (greys have none).
    property real hue: 0
    property real saturation: 0
    property real value: 1
    property bool dragging: false
    readonly property var presetNames: ({
        glacier: Tr.t("wizard.color.preset.glacier"), magma: Tr.t("wizard.color.preset.magma"),
        forest: Tr.t("wizard.color.preset.forest"), nebula: Tr.t("wizard.color.preset.nebula"),
        gold: Tr.t("wizard.color.preset.gold"), mono: Tr.t("wizard.color.preset.mono")
    })

    function takeShown() {
        if (view.dragging)
            return
        const c = Colors.hex(view.picker.inputColor)
        if (c.hsvSaturation > 0 && c.hsvValue > 0)
            view.hue = Math.max(0, c.hsvHue)
        view.saturation = c.hsvSaturation
        view.value = c.hsvValue
    }
    function sendArea() {
        view.picker.inputChanged(Qt.hsva(view.hue, view.saturation, view.value, 1).toString())
    }
    Connections {
        target: view.picker
        function onShownChanged() { view.takeShown() }
    }
    Component.onCompleted: takeShown()
    Component.onDestruction: view.picker.flush()

    Row {
        spacing: 8
        Repeater {
            model: [
                { slot: ColorPicker.Primary, key: "wizard.color.primary", field: "accent_color" },
                { slot: ColorPicker.Secondary, key: "wizard.color.secondary", field: "accent_color_secondary" },
                { slot: ColorPicker.Glow, key: "wizard.color.glow", field: "glow_color" }
            ]
            delegate: Rectangle {
                id: slotButton
                required property var modelData
                readonly property bool current: view.picker.activeSlot === modelData.slot
                objectName: "colorSlot" + modelData.slot
                width: slotRow.implicitWidth + 24
                height: 36
                radius: 18
                color: current ? Theme.surfaceRaised : slotMouse.containsMouse ? Theme.washHover : Theme.wash
                border.color: activeFocus ? Theme.accent : current ? Theme.hairlineStrong : Theme.hairline
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: Tr.t(modelData.key)
                Accessible.onPressAction: view.picker.activeSlot = modelData.slot
                Keys.onSpacePressed: view.picker.activeSlot = modelData.slot
                Keys.onReturnPressed: view.picker.activeSlot = modelData.slot
                Row {
                    id: slotRow
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16; radius: 8
                        color: Colors.hex(slotButton.current ? view.picker.shownColor : (view.colors[slotButton.modelData.field] || "#ffffff"))
                        border.color: Theme.hairlineStrong
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t(slotButton.modelData.key)
                        color: slotButton.current ? Theme.text : Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                MouseArea {
                    id: slotMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.picker.activeSlot = slotButton.modelData.slot
                }
            }
        }
    }

    Row {
        spacing: 12

        // Saturation runs left to right, value bottom to top, in the hue of the strip beside it.
        Item {
            id: area
            objectName: "colorArea"
            width: 220
            height: 150
            activeFocusOnTab: true
            Accessible.role: Accessible.ColorChooser
            Accessible.name: Tr.t("wizard.color.pick")
            onActiveFocusChanged: if (!activeFocus) view.picker.flush()
            Keys.onPressed: (event) => {
                const step = 0.02
                if (event.key === Qt.Key_Left) view.saturation = Math.max(0, view.saturation - step)
                else if (event.key === Qt.Key_Right) view.saturation = Math.min(1, view.saturation + step)
                else if (event.key === Qt.Key_Up) view.value = Math.min(1, view.value + step)
                else if (event.key === Qt.Key_Down) view.value = Math.max(0, view.value - step)
                else return
                event.accepted = true
                view.sendArea()
            }

            Rectangle {
                anchors.fill: parent
                radius: 10
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#ffffff" }
                    GradientStop { position: 1; color: Qt.hsva(view.hue, 1, 1, 1) }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                border.color: area.activeFocus ? Theme.accent : Theme.hairline
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: "#000000" }
                }
            }
            Rectangle {
                objectName: "colorHandle"
                x: view.saturation * area.width - width / 2
                y: (1 - view.value) * area.height - height / 2
                width: 16; height: 16; radius: 8
                color: Qt.hsva(view.hue, view.saturation, view.value, 1)
                border.color: "#ffffff"
                border.width: 2
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                function take(mouse) {
                    view.saturation = Math.max(0, Math.min(1, mouse.x / area.width))
                    view.value = Math.max(0, Math.min(1, 1 - mouse.y / area.height))
                    view.sendArea()
                }
                onPressed: (mouse) => { area.forceActiveFocus(); view.dragging = true; take(mouse) }
                onPositionChanged: (mouse) => take(mouse)
                onReleased: view.dragging = false
                onCanceled: view.dragging = false
            }
        }

        Item {
            id: hueStrip
            objectName: "hueStrip"
            width: 18
            height: area.height
            Rectangle {
                anchors.fill: parent
                radius: 9
                border.color: Theme.hairline
                gradient: Gradient {
                    GradientStop { position: 0 / 6; color: "#ff0000" }
                    GradientStop { position: 1 / 6; color: "#ffff00" }
                    GradientStop { position: 2 / 6; color: "#00ff00" }
                    GradientStop { position: 3 / 6; color: "#00ffff" }
                    GradientStop { position: 4 / 6; color: "#0000ff" }
                    GradientStop { position: 5 / 6; color: "#ff00ff" }
                    GradientStop { position: 6 / 6; color: "#ff0000" }
                }
            }
            Rectangle {
                x: -3
                y: view.hue * hueStrip.height - height / 2
                width: hueStrip.width + 6
                height: 6
                radius: 3
                color: "transparent"
                border.color: "#ffffff"
                border.width: 2
            }
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                function take(mouse) {
                    view.hue = Math.max(0, Math.min(0.999, mouse.y / hueStrip.height))
                    view.sendArea()
                }
                onPressed: (mouse) => { area.forceActiveFocus(); view.dragging = true; take(mouse) }
                onPositionChanged: (mouse) => take(mouse)
                onReleased: view.dragging = false
                onCanceled: view.dragging = false
            }
        }

        Column {
            spacing: 10
            TextField {
                id: hexField
                objectName: "hexField"
                width: 120
                maximumLength: 7
                inputMethodHints: Qt.ImhNoPredictiveText
                font.family: Theme.monoFont
                font.pixelSize: 14
                color: Theme.text
                text: view.picker.shownColor
                background: Rectangle {
                    radius: 8
                    color: Theme.wash
                    border.color: hexField.activeFocus ? Theme.accent : Theme.hairline
                }
                // A refused edit puts the picker's colour back; as a binding again, since a plain
                // assignment would leave the field deaf to later slot and preset changes.
                onTextEdited: {
                    if (!view.picker.hexEdited(text))
                        text = Qt.binding(() => view.picker.shownColor)
                }
            }
            Rectangle {
                width: 120
                height: 40
                radius: 8
                color: Colors.hex(view.picker.inputColor)
                border.color: Theme.hairline
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: view.picker.presets
            delegate: Rectangle {
                id: preset
                required property var modelData
                required property int index
                objectName: "preset_" + modelData.name
                width: 62
                height: 30
                radius: 15
                color: presetMouse.containsMouse ? Theme.washHover : Theme.wash
                border.color: activeFocus ? Theme.accent : Theme.hairline
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: view.presetNames[modelData.name]
                Accessible.onPressAction: view.picker.applyPreset(index)
                Keys.onSpacePressed: view.picker.applyPreset(index)
                Keys.onReturnPressed: view.picker.applyPreset(index)
                Row {
                    anchors.centerIn: parent
                    spacing: -3
                    Repeater {
                        model: [preset.modelData.primary, preset.modelData.secondary, preset.modelData.glow]
                        delegate: Rectangle {
                            required property string modelData
                            width: 14; height: 14; radius: 7
                            color: modelData
                            border.color: Theme.background
                        }
                    }
                }
                MouseArea {
                    id: presetMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.picker.applyPreset(preset.index)
                }
                ToolTip.visible: presetMouse.containsMouse
                ToolTip.delay: 300
                ToolTip.text: Accessible.name
            }
        }
    }
}
