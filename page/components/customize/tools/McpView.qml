import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zorv.Conversation
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// The MCP view: the installed MCP packages, importing a file (dropped or chosen) after saying
// what it will run, writing one by hand, and uninstalling with a check that it is gone.
Item {
    id: view
    required property ToolsSession session
    readonly property McpInstallJob job: session.job
    signal back()
    signal openInstall()
    signal inspect(string packageId)

    McpScreen {
        id: screen
        session: view.session
        onInstallStarted: view.openInstall()
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        // A refused drag is still let in, so its leaving is heard and the overlay goes; each
        // move then refuses it, so it offers no drop.
        onEntered: (drag) => screen.dragEntered(drag.urls)
        onPositionChanged: (drag) => drag.accepted = screen.dropVerdict !== McpScreen.Reject
        onExited: screen.dragLeft()
        onDropped: (drop) => {
            drop.accepted = screen.dropVerdict === McpScreen.Accept
            screen.dropped(drop.urls)
        }
    }

    CoreStageClaim {
        stage: view.session.coreStage
        active: view.visible && view.session.hasStageAgent
        visuals: view.session.stageVisuals
        pets: view.session.stagePets
        emphasis: CoreStageClaim.Core
        box: coreArea
        fill: 0.78
        selectable: false
    }

    Item {
        id: coreArea
        anchors.left: panel.right
        anchors.right: parent.right
        anchors.verticalCenter: panel.verticalCenter
        height: Math.min(width, panel.height)
    }

    BackButton {
        id: backButton
        objectName: "mcpBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        onClicked: view.back()
    }

    Rectangle {
        id: panel
        anchors.top: backButton.bottom
        anchors.topMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84 // room for the overlay's Back and Esc hint below
        anchors.left: parent.left
        anchors.leftMargin: 28
        width: Math.min(760, parent.width - 56)
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.hairline

        Column {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 12

            Item {
                width: parent.width
                height: titleText.implicitHeight
                Text {
                    id: titleText
                    text: Tr.t("mcp.title")
                    color: Theme.text
                    font.family: Theme.displayFont
                    font.pixelSize: 34
                    font.weight: Font.DemiBold
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    ZorvButton {
                        objectName: "mcpCreate"
                        kind: "outline"
                        label: Tr.t("mcp.createAction")
                        implicitHeight: 40
                        onClicked: screen.createOpen = true
                    }
                    RoundIconButton {
                        objectName: "mcpImport"
                        size: 40
                        glyph: "+"
                        label: Tr.t("mcp.import")
                        ThreadToolTip {
                            visible: parent.hovered
                            text: Tr.t("mcp.importHint")
                        }
                        onActivated: chooserLoader.open()
                    }
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.blurb")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 15
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.note")
                color: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }

            // The install job, for as long as it is not idle.
            Rectangle {
                id: banner
                objectName: "mcpJobBanner"
                visible: view.job.phase !== McpInstallJob.Idle
                width: parent.width
                height: visible ? 48 : 0
                radius: Theme.radius
                readonly property bool failed: view.job.phase === McpInstallJob.Error
                readonly property bool done: view.job.phase === McpInstallJob.Done
                color: failed ? Qt.rgba(1, 0.42, 0.48, 0.1) : done ? Qt.rgba(0.24, 0.86, 0.59, 0.1) : Theme.accentSoft
                border.color: activeFocus ? Theme.focusRing : failed ? Theme.danger : done ? Theme.success : Theme.accent
                border.width: activeFocus ? Theme.focusRingWidth : 1
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: Tr.t("mcp.job.open")
                Accessible.onPressAction: view.openInstall()
                Keys.onReturnPressed: view.openInstall()
                Keys.onEnterPressed: view.openInstall()
                Keys.onSpacePressed: view.openInstall()
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Spinner {
                        visible: view.job.running
                        running: visible
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "mcpJobText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t(banner.failed ? "mcp.job.failed" : banner.done ? "mcp.job.done" : "mcp.job.running",
                                   { name: view.job.displayName })
                        color: Theme.text
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("mcp.job.open") + " →"
                    color: Theme.accent
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.openInstall()
                }
            }
            Text {
                visible: view.job.running
                width: parent.width
                wrapMode: Text.WordWrap
                text: Tr.t("mcp.job.busy")
                color: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }

            ErrorLine {
                objectName: "mcpError"
                width: parent.width
                text: screen.errorKey !== "" ? Tr.t(screen.errorKey) : screen.errorText
                onDismissed: screen.dismissError()
            }

            Text {
                textFormat: Text.PlainText
                text: Tr.t("mcp.installedTitle") + "  ·  " + screen.packages.length
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 1.2
            }
        }

        ListView {
            id: list
            objectName: "mcpList"
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 28
            anchors.bottomMargin: 20
            clip: true
            spacing: 8
            model: screen.packages
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            delegate: Rectangle {
                id: row
                required property var modelData
                readonly property bool asking: screen.askingId === modelData.id
                readonly property bool busy: screen.removingId === modelData.id
                objectName: "mcpRow_" + modelData.id
                width: list.width
                height: content.implicitHeight + 24
                radius: Theme.radius
                color: Theme.surface
                border.color: busy ? Theme.accent : Theme.hairline
                opacity: busy ? 0.8 : 1

                Column {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 10
                    Row {
                        width: parent.width
                        spacing: 14
                        CubeGlyph {
                            width: 40
                            height: 40
                            icon: row.modelData.icon
                        }
                        Column {
                            width: parent.width - 40 - 14 - actions.width - 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.name
                                color: Theme.text
                                font.family: Theme.bodyFont
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.description !== "" ? row.modelData.description : Tr.t("mcp.noDescription")
                                color: Theme.textMuted
                                font.family: Theme.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        Row {
                            id: actions
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            RoundIconButton {
                                objectName: "mcpInspect_" + row.modelData.id
                                size: 34
                                glyph: "↗"
                                label: Tr.t("mcp.inspect")
                                ThreadToolTip {
                                    visible: parent.hovered
                                    text: parent.label
                                }
                                onActivated: view.inspect(row.modelData.id)
                            }
                            RoundIconButton {
                                objectName: "mcpUninstall_" + row.modelData.id
                                size: 34
                                glyph: "✕"
                                label: Tr.t("mcp.uninstall")
                                // The row being removed keeps its question; the others wait.
                                enabled: screen.removal === McpScreen.NotRemoving
                                opacity: enabled ? 1 : 0.4
                                ThreadToolTip {
                                    visible: parent.hovered
                                    text: parent.label
                                }
                                onActivated: screen.askUninstall(row.modelData.id)
                            }
                        }
                    }
                    Item {
                        visible: row.asking
                        width: parent.width
                        height: visible ? 40 : 0
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: !row.busy ? Tr.t("mcp.uninstallAsk")
                                : screen.removal === McpScreen.Removing ? Tr.t("mcp.remove.removing")
                                : screen.removal === McpScreen.ReloadingBackend ? Tr.t("mcp.remove.reloading")
                                : Tr.t("mcp.remove.verifying")
                            color: Theme.text
                            font.family: Theme.bodyFont
                            font.pixelSize: 14
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            ZorvButton {
                                kind: "quiet"
                                implicitHeight: 36
                                label: Tr.t("mcp.cancel")
                                active: screen.removal === McpScreen.NotRemoving
                                onClicked: if (active) screen.cancelUninstall()
                            }
                            ZorvButton {
                                objectName: "mcpUninstallConfirm_" + row.modelData.id
                                kind: "danger"
                                implicitHeight: 36
                                label: row.busy ? Tr.t("mcp.uninstalling") : Tr.t("mcp.uninstall")
                                busy: row.busy
                                active: screen.removal === McpScreen.NotRemoving
                                onClicked: if (active) screen.uninstall(row.modelData.id)
                            }
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: list.count === 0
                text: screen.packagesLoading ? Tr.t("agents.loading") : Tr.t("mcp.empty")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }
        }
    }

    // While a file is dragged over: what a drop would do.
    Rectangle {
        objectName: "mcpDropOverlay"
        anchors.fill: parent
        visible: screen.dropVerdict !== McpScreen.NoVerdict
        color: Qt.rgba(0, 0, 0, 0.6)
        border.width: 2
        border.color: screen.dropVerdict === McpScreen.Accept ? Theme.accent : Theme.danger
        Text {
            textFormat: Text.PlainText
            objectName: "mcpDropText"
            anchors.centerIn: parent
            text: screen.dropVerdict === McpScreen.Accept ? Tr.t("mcp.dropHere") : Tr.t("mcp.dropInvalid")
            color: screen.dropVerdict === McpScreen.Accept ? Theme.text : Theme.danger
            font.family: Theme.displayFont
            font.pixelSize: 30
            font.weight: Font.DemiBold
        }
    }

    McpConfirmDialog {
        objectName: "mcpConfirm"
        screen: screen
        busy: view.job.running
    }

    Loader {
        active: screen.createOpen
        sourceComponent: McpCreateDialog {
            objectName: "mcpCreateDialog"
            session: view.session
            busy: view.job.running
            onSubmitted: screen.submitCreate()
            onClosed: screen.createOpen = false
        }
    }

    // The file chooser: a fresh one each time, so the same file can be chosen again.
    Loader {
        id: chooserLoader
        active: false
        function open() {
            active = false
            active = true
            item.open()
        }
        sourceComponent: FileChooser {
            nameFilters: ["*.mcp", "*.json"]
            onChosen: (url) => { screen.importUrl(url); chooserLoader.active = false }
            onDismissed: chooserLoader.active = false
        }
    }
}
