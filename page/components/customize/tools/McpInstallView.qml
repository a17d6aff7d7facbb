import QtQuick
import QtQuick.Controls.Basic
import Zorv.Conversation
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor
import Zorv.Customize.Tools

// The installation as it happens: its four steps, the server's output live, and the tools it made.
Item {
    id: view
    required property ToolsSession session
    readonly property McpInstallJob job: session.job
    readonly property bool failed: job.phase === McpInstallJob.Error
    readonly property bool done: job.phase === McpInstallJob.Done
    signal back()
    // The footer's button: the job is reset and the editor opens.
    signal finished()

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
        objectName: "mcpInstallBack"
        visible: !view.job.running
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        onClicked: view.back()
    }

    Rectangle {
        id: panel
        anchors.top: parent.top
        anchors.topMargin: 28 + 36 + 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84 // room for the overlay's Back and Esc hint below
        anchors.left: parent.left
        anchors.leftMargin: 28
        width: Math.min(880, parent.width - 56)
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: view.failed ? Qt.rgba(1, 0.42, 0.48, 0.5) : Theme.hairline

        Column {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 10
            Text {
                text: Tr.t("mcp.install.eyebrow")
                color: Theme.accent
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 1.4
            }
            Text {
                textFormat: Text.PlainText
                objectName: "mcpInstallTitle"
                width: parent.width
                elide: Text.ElideRight
                text: view.job.displayName !== "" ? view.job.displayName : Tr.t("mcp.install.untitled")
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 32
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "mcpInstallBlurb"
                width: parent.width
                wrapMode: Text.WordWrap
                text: view.failed ? (view.job.error !== "" ? view.job.error : Tr.t("mcp.install.failed"))
                    : view.done ? Tr.t("mcp.install.doneBlurb") : Tr.t("mcp.install.blurb")
                color: view.failed ? Theme.danger : Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 14
            }

            // The steps: past, active, failed or pending.
            Row {
                objectName: "mcpInstallSteps"
                spacing: 8
                Repeater {
                    model: view.job.steps
                    delegate: Row {
                        required property var modelData
                        required property int index
                        spacing: 8
                        readonly property int mark: modelData.mark
                        Rectangle {
                            width: stepRow.implicitWidth + 24
                            height: 32
                            radius: 16
                            color: mark === McpInstallJob.Failed ? Qt.rgba(1, 0.42, 0.48, 0.14)
                                 : mark === McpInstallJob.Past ? Qt.rgba(0.24, 0.86, 0.59, 0.12)
                                 : mark === McpInstallJob.Active ? Theme.accentSoft : "transparent"
                            border.color: mark === McpInstallJob.Failed ? Theme.danger
                                        : mark === McpInstallJob.Past ? Theme.success
                                        : mark === McpInstallJob.Active ? Theme.accent : Theme.hairline
                            Row {
                                id: stepRow
                                anchors.centerIn: parent
                                spacing: 6
                                Spinner {
                                    visible: mark === McpInstallJob.Active
                                    running: visible
                                    width: 12
                                    height: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: mark !== McpInstallJob.Active
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: mark === McpInstallJob.Past ? "✓" : mark === McpInstallJob.Failed ? "✕" : "·"
                                    color: mark === McpInstallJob.Past ? Theme.success : mark === McpInstallJob.Failed ? Theme.danger : Theme.textFaint
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: Tr.t(modelData.label)
                                    color: mark === McpInstallJob.Pending ? Theme.textFaint : Theme.text
                                    font.family: Theme.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                        }
                        Rectangle {
                            visible: index < 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 1
                            color: Theme.hairlineStrong
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: 22
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("mcp.install.console")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 1.2
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.job.mcpId
                    color: Theme.textFaint
                    font.family: Theme.monoFont
                    font.pixelSize: 12
                }
            }
        }

        ConsoleView {
            id: consoleView
            objectName: "mcpConsole"
            anchors.top: header.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            anchors.bottom: toolsSection.top
            anchors.bottomMargin: 14
            log: view.job.log
            caret: view.job.running
        }

        Column {
            id: toolsSection
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footer.top
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            anchors.bottomMargin: view.done ? 14 : 0
            spacing: 6
            visible: view.done
            height: visible ? implicitHeight : 0
            Text {
                textFormat: Text.PlainText
                text: Tr.t("mcp.install.tools") + "  ·  " + view.job.tools.length
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
            }
            Text {
                visible: view.job.tools.length === 0
                text: Tr.t("mcp.install.noTools")
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 13
            }
            // Every tool, a few rows high at most; more scroll.
            Flickable {
                id: toolList
                objectName: "mcpInstallToolList"
                visible: view.job.tools.length > 0
                width: parent.width
                height: Math.min(toolFlow.implicitHeight, 3 * 26 + 2 * 6)
                contentHeight: toolFlow.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: toolList.contentHeight > toolList.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                Flow {
                    id: toolFlow
                    width: toolList.width
                    spacing: 6
                    Repeater {
                        model: view.job.tools
                        delegate: Rectangle {
                            required property string modelData
                            height: 26
                            width: toolText.implicitWidth + 20
                            radius: 13
                            color: Theme.surface
                            border.color: Theme.hairline
                            Text {
                                textFormat: Text.PlainText
                                id: toolText
                                anchors.centerIn: parent
                                text: modelData.slice(modelData.indexOf(".") + 1)
                                color: Theme.text
                                font.family: Theme.monoFont
                                font.pixelSize: 12
                            }
                            ThreadToolTip {
                                visible: toolMouse.containsMouse
                                text: modelData
                            }
                            MouseArea { id: toolMouse; anchors.fill: parent; hoverEnabled: true }
                        }
                    }
                }
            }
        }

        Item {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 28
            height: 46
            Row {
                visible: view.job.running
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Spinner { width: 16; height: 16; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("mcp.install.working")
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 14
                }
            }
            ZorvButton {
                objectName: "mcpInstallFinish"
                visible: !view.job.running
                anchors.right: parent.right
                kind: view.done ? "primary" : "outline"
                label: view.done ? Tr.t("mcp.install.finish") : Tr.t("mcp.install.close")
                onClicked: view.finished()
            }
        }
    }
}
