import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// The image editor's view: history on the left, the viewer with its tool panel in the middle, the
// model at the side, and the category bar with the notice line at the foot.
FocusScope {
    id: screen
    required property ImageEditorSession session
    readonly property EditorProvider editor: session.editor
    property bool lastPressInPrompt: false
    signal leave()

    Component.onCompleted: {
        session.images.install(screen)
        forceActiveFocus()
    }
    Component.onDestruction: session.screenClosing(screen)

    readonly property string hintKey: {
        if (editor.historyEntryId !== "") return "editor.history.hint"
        const view = editor.category === "" ? "home" : editor.category + ":" + editor.submenu
        switch (view) {
        case "home": return "editor.hint.home"
        case "edit:resize": return "editor.resize.hint"
        case "edit:area": return "editor.area.hint"
        case "edit:background": return "editor.bg.hint"
        case "edit:perspective": return "editor.persp.hint"
        case "prompting:metaprompting": return "editor.meta.hint"
        case "prompting:alternatives": return "editor.alt.hint"
        case "effects:genres":
        case "effects:lighting": return "editor.fx.hint"
        default: return ""
        }
    }
    readonly property bool areaTool: editor.category === "edit" && editor.submenu === "area"

    Shortcut { sequences: ["Ctrl++", "Ctrl+="]; onActivated: screen.editor.bumpScale(0.1) }
    Shortcut { sequences: ["Ctrl+-", "Ctrl+_"]; onActivated: screen.editor.bumpScale(-0.1) }
    Shortcut { sequence: "Ctrl+0"; onActivated: screen.editor.resetScale() }
    // A paste with no image and no prompt box in use makes the pasted image the current one.
    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: screen.editor.image === "" && !screen.lastPressInPrompt
        onActivated: screen.session.pasteImage("viewer")
    }
    TapHandler {
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: if (pressed) screen.lastPressInPrompt = false
    }

    EditorButton {
        id: home
        objectName: "editorHome"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 18
        compact: true
        path: "M15 6l-6 6 6 6"
        label: Tr.t("editor.home")
        onClicked: screen.leave()
    }

    HistoryRail {
        id: rail
        objectName: "historyRail"
        session: screen.session
        anchors.left: parent.left
        anchors.top: home.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 18
        width: 230
    }

    ModelSelector {
        id: models
        objectName: "modelSelector"
        editor: screen.editor
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 18
        // Below the overlay's close button.
        anchors.topMargin: 64
    }

    Item {
        id: centre
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        // The model selector keeps its column at the side.
        anchors.rightMargin: models.width + 42
        anchors.topMargin: 18

        Text {
            textFormat: Text.PlainText
            id: hint
            objectName: "hintLine"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            width: Math.min(parent.width, 640)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.hintKey !== "" ? Tr.t(screen.hintKey) : ""
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }

        Item {
            id: stage
            objectName: "stage"
            anchors.top: hint.bottom
            anchors.topMargin: 14
            anchors.bottom: panel.top
            anchors.bottomMargin: 14
            anchors.left: parent.left
            anchors.right: parent.right

            EditorViewer {
                id: viewer
                objectName: "viewer"
                session: screen.session
                width: parent.width
                height: parent.height
                scale: screen.editor.uiScale
                paintMode: screen.areaTool
                showActions: !screen.areaTool
                leftExtra: [
                    Row {
                        visible: screen.areaTool
                        spacing: 6
                        EditorButton {
                            objectName: "toolBrush"; compact: true; label: Tr.t("editor.area.brush"); hint: Tr.t("editor.area.brushHint")
                            active: screen.editor.brushTool === "brush"; onClicked: screen.editor.brushTool = "brush"
                        }
                        EditorButton {
                            objectName: "toolEraser"; compact: true; label: Tr.t("editor.area.eraser"); hint: Tr.t("editor.area.eraserHint")
                            active: screen.editor.brushTool === "eraser"; onClicked: screen.editor.brushTool = "eraser"
                        }
                        EditorButton {
                            objectName: "toolInvert"; compact: true; label: Tr.t("editor.area.invert"); hint: Tr.t("editor.area.invertHint")
                            onClicked: if (viewer.maskCanvas) viewer.maskCanvas.invert()
                        }
                        EditorButton {
                            objectName: "toolFill"; compact: true; label: Tr.t("editor.area.fill"); hint: Tr.t("editor.area.fillHint")
                            onClicked: if (viewer.maskCanvas) viewer.maskCanvas.fill()
                        }
                        EditorButton {
                            objectName: "toolEmpty"; compact: true; label: Tr.t("editor.area.empty"); hint: Tr.t("editor.area.emptyHint")
                            onClicked: if (viewer.maskCanvas) viewer.maskCanvas.clear()
                        }
                    }
                ]
                rightExtra: [
                    Row {
                        spacing: 6
                        EditorButton {
                            visible: !screen.areaTool && screen.editor.category === "generation" && screen.editor.image !== ""
                            objectName: "addToPrompt"; compact: true; label: Tr.t("editor.viewer.addToPrompt")
                            onClicked: screen.editor.addViewerToPrompt()
                        }
                        EditorButton {
                            visible: screen.areaTool
                            objectName: "maskUndo"; compact: true; label: Tr.t("editor.area.undo")
                            enabled: viewer.maskCanvas ? viewer.maskCanvas.canUndo : false
                            onClicked: viewer.maskCanvas.undo()
                        }
                        EditorButton {
                            visible: screen.areaTool
                            objectName: "maskRedo"; compact: true; label: Tr.t("editor.area.redo")
                            enabled: viewer.maskCanvas ? viewer.maskCanvas.canRedo : false
                            onClicked: viewer.maskCanvas.redo()
                        }
                    }
                ]
            }

            // While an operation runs the viewer is covered.
            Rectangle {
                objectName: "busyOverlay"
                anchors.fill: parent
                visible: screen.editor.busy
                radius: Theme.radiusLarge
                color: Qt.rgba(0.02, 0.02, 0.03, 0.72)
                // Nothing under it takes the pointer meanwhile.
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Spinner { anchors.horizontalCenter: parent.horizontalCenter }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Tr.t("editor.working")
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 15
                    }
                    // A service that never answers does not hold the editor.
                    EditorButton {
                        objectName: "busyCancel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        compact: true
                        label: Tr.t("editor.cancel")
                        onClicked: screen.editor.cancelOperation()
                    }
                }
            }

            HistoryDetail {
                objectName: "historyDetail"
                anchors.fill: parent
                session: screen.session
            }
        }

        ToolPanel {
            id: panel
            objectName: "toolPanel"
            session: screen.session
            imageSize: viewer.naturalSize
            anchors.bottom: footer.top
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 860)
            onPromptPressed: screen.lastPressInPrompt = true
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            anchors.left: parent.left
            anchors.right: parent.right
            height: 76

            // An error is a button that dismisses it; otherwise the notice.
            AbstractButton {
                id: notice
                objectName: "noticeLine"
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                height: 24
                readonly property bool isError: screen.editor.error !== ""
                enabled: isError
                ToolTip.visible: isError && hovered
                ToolTip.text: Tr.t("editor.dismiss")
                hoverEnabled: true
                onClicked: screen.editor.clearError()
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "noticeText"
                    text: notice.isError ? screen.editor.error : screen.editor.notice !== "" ? Tr.t(screen.editor.notice) : ""
                    color: notice.isError ? Theme.danger : Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
                background: null
            }

            Row {
                objectName: "categoryBar"
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Repeater {
                    model: [
                        { key: "generation", label: "editor.cat.generation", path: "M12 3l2.2 5.6L20 9.3l-4.4 3.8 1.4 5.9L12 16l-5 3 1.4-5.9L4 9.3l5.8-.7z" },
                        { key: "edit", label: "editor.cat.edit", path: "M4 20h4L19 9l-4-4L4 16zM13 7l4 4" },
                        { key: "prompting", label: "editor.cat.prompting", path: "M4 6h16M4 12h10M4 18h13" },
                        { key: "effects", label: "editor.cat.effects", path: "M12 3v3M12 18v3M3 12h3M18 12h3M6 6l2 2M16 16l2 2M6 18l2-2M16 8l2-2" }
                    ]
                    delegate: EditorButton {
                        required property var modelData
                        objectName: "category-" + modelData.key
                        path: modelData.path
                        label: Tr.t(modelData.label)
                        active: screen.editor.category === modelData.key
                        locked: (modelData.key === "edit" || modelData.key === "effects") && screen.editor.image === ""
                        onClicked: screen.editor.openCategory(modelData.key)
                    }
                }
            }
        }
    }
}
