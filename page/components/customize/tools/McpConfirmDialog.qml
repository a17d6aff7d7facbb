import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Core
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// "Install this MCP?": what the file is and, exactly, what it will run. Environment values are
// never shown (they are often keys). Cancel has the focus.
Popup {
    id: dialog
    required property McpScreen screen
    property bool busy: false
    readonly property var pending: screen.pending

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(620, parent ? parent.width - 48 : 620)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    modal: true
    padding: 26
    visible: screen.confirming
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: screen.cancelImport()
    onOpened: cancelButton.forceActiveFocus()
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.surfaceRaised
        border.color: Theme.hairlineStrong
    }

    contentItem: Flickable {
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: parent.width
            spacing: 14
            Text {
                text: Tr.t("mcp.confirm.title")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
            Row {
                spacing: 14
                width: parent.width
                CubeGlyph {
                    width: 52
                    height: 52
                    icon: dialog.pending.icon || ""
                }
                Column {
                    width: parent.width - 66
                    spacing: 3
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: dialog.pending.displayName || ""
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: dialog.pending.description ? dialog.pending.description : Tr.t("mcp.noDescription")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                }
            }
            Repeater {
                model: [["mcp.confirm.file", dialog.pending.fileName], ["mcp.confirm.id", dialog.pending.packageId],
                        ["mcp.confirm.servers", dialog.pending.servers]]
                delegate: Row {
                    required property var modelData
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        width: 110
                        text: Tr.t(modelData[0])
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 13
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: body.width - 122
                        elide: Text.ElideMiddle
                        text: modelData[1] || ""
                        color: Theme.text
                        font.family: modelData[0] === "mcp.confirm.file" ? Theme.bodyFont : Theme.monoFont
                        font.pixelSize: 13
                    }
                }
            }
            Text {
                text: Tr.t("mcp.confirm.runs")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
            }
            Repeater {
                model: dialog.pending.launches || []
                delegate: Rectangle {
                    required property var modelData
                    width: body.width
                    height: launch.implicitHeight + 20
                    radius: Theme.radiusSmall
                    color: Theme.background
                    border.color: Theme.hairline
                    Column {
                        id: launch
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 10
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.name
                            color: Theme.textMuted
                            font.family: Theme.monoFont
                            font.pixelSize: 12
                        }
                        TextEdit {
                            objectName: "mcpConfirmCommand"
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            // Each argument quoted, so spaces inside one are seen.
                            text: modelData.command !== ""
                                  ? "$ " + modelData.command + modelData.args.map(a => " " + JSON.stringify(a)).join("")
                                  : modelData.url !== "" ? Tr.t("mcp.confirm.remote") + " " + modelData.url : ""
                            color: Theme.text
                            font.family: Theme.monoFont
                            font.pixelSize: 13
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: modelData.envNames.length > 0
                            width: parent.width
                            wrapMode: Text.WrapAnywhere
                            text: Tr.t("mcp.confirm.env") + ": " + modelData.envNames.map(n => n + "=••••").join("  ")
                            color: Theme.textMuted
                            font.family: Theme.monoFont
                            font.pixelSize: 12
                        }
                    }
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.confirm.warn")
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 13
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
                    id: cancelButton
                    objectName: "mcpConfirmCancel"
                    kind: "quiet"
                    label: Tr.t("mcp.cancel")
                    onClicked: dialog.close()
                }
                ZorvButton {
                    objectName: "mcpConfirmInstall"
                    label: Tr.t("mcp.confirm.install")
                    active: !dialog.busy
                    onClicked: if (active) dialog.screen.confirmImport()
                }
            }
        }
    }
}
