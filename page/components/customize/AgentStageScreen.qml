import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize

// The agent stage: the current agent's core on the stage behind, its name and description, the
// arrows and keys that step through the agents, and the rail of all of them.
FocusScope {
    id: screen
    required property CustomizeSession session
    required property CoreStage coreStage
    readonly property AgentStage stage: session.stage
    readonly property AgentsProvider agents: session.agents
    // While the first-run tutorial runs and there is no agent, the new-agent button is where to go.
    property bool tutorialActive: false
    signal configure(string packageId)
    signal newAgent()

    Component.onCompleted: forceActiveFocus()

    CoreStageClaim {
        stage: screen.coreStage
        active: screen.visible
        visuals: screen.stage.visuals
        pets: screen.stage.pets
        petLabels: screen.stage.petLabels
        emphasis: CoreStageClaim.Core
        clear: panel
        selectable: true
        onHovered: (petId) => screen.stage.hoveredPet = petId
        onPetSelected: (petId) => screen.configure(petId)
    }

    Column {
        id: panel
        objectName: "stagePanel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
        width: Math.min(parent.width - 96, 760)
        spacing: 18

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 22
            RoundIconButton {
                objectName: "previousAgent"
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.stage.canCycle
                glyph: "\u2039"
                label: Tr.t("stage.prevAgent")
                onActivated: screen.stage.previous()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "stageHeading"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, panel.width - 140)
                elide: Text.ElideRight
                text: screen.stage.heading
                color: Theme.text
                font.family: Theme.displayFont
                font.pixelSize: 40
                font.weight: Font.DemiBold
                font.letterSpacing: -0.8
            }
            RoundIconButton {
                objectName: "nextAgent"
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.stage.canCycle
                glyph: "\u203a"
                label: Tr.t("stage.nextAgent")
                onActivated: screen.stage.next()
            }
        }

        // Said where the agent is picked, before it answers a chat with an error.
        Rectangle {
            objectName: "stageUnavailable"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.stage.shownUnavailable
            width: Math.min(unavailableRow.implicitWidth + 24, panel.width)
            height: 28
            radius: 14
            color: Qt.rgba(1, 0.42, 0.48, 0.14)
            Row {
                id: unavailableRow
                anchors.centerIn: parent
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: Theme.danger
                }
                Text {
                    objectName: "stageUnavailableText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, panel.width - 40)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: screen.stage.unavailableReason === "" ? Tr.t("agents.unavailable")
                          : Tr.t("agents.unavailable") + " \u00b7 " + screen.stage.unavailableReason
                    color: Theme.danger
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "stageCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: screen.stage.caption
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 16
            height: Math.max(implicitHeight, 22)
        }

        ZorvButton {
            objectName: "configureAgent"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.stage.hasAgent
            kind: "outline"
            label: Tr.t("stage.configure")
            onClicked: screen.configure("")
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(panel.width, rail.contentWidth + newAgentButton.width + 40)
            height: 84
            radius: Theme.radiusLarge
            color: Theme.card
            border.color: Theme.hairline

            ListView {
                id: rail
                objectName: "agentRail"
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: newAgentButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 64
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                interactive: contentWidth > width
                // Left and Right belong to the stage, wherever the focus is.
                keyNavigationEnabled: false
                model: screen.agents.agents
                delegate: Item {
                    id: railItem
                    required property string key
                    required property string name
                    required property bool available
                    required property string cyan
                    required property string blue
                    required property string fadeColor
                    readonly property bool shown: key === screen.stage.shownId
                    width: 64
                    height: 64
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: name
                    Accessible.description: available ? "" : Tr.t("agents.unavailable")
                    Accessible.onPressAction: screen.stage.choose(key)
                    Keys.onReturnPressed: screen.stage.choose(key)
                    Keys.onEnterPressed: screen.stage.choose(key)
                    Keys.onSpacePressed: screen.stage.choose(key)

                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radius
                        color: railItem.shown ? Theme.accentSoft : railMouse.containsMouse ? Theme.washHover : "transparent"
                        border.color: railItem.activeFocus ? Theme.accent : railItem.shown ? Theme.hairlineStrong : "transparent"
                    }
                    CorePreview {
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        theme: ({ cyan: railItem.cyan, blue: railItem.blue, fadeColor: railItem.fadeColor })
                        selected: railItem.shown
                        dimmed: !railItem.available
                    }
                    Rectangle {
                        visible: !railItem.available
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 6
                        width: 10; height: 10; radius: 5
                        color: Theme.danger
                        border.color: Theme.background
                        border.width: 2
                    }
                    MouseArea {
                        id: railMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: screen.stage.choose(railItem.key)
                    }
                    ToolTip.visible: railMouse.containsMouse
                    ToolTip.delay: 300
                    ToolTip.text: name
                }
            }

            Rectangle {
                objectName: "newAgentSpotlight"
                anchors.centerIn: newAgentButton
                width: newAgentButton.width + 14
                height: width
                radius: width / 2
                color: "transparent"
                border.color: Theme.accent
                border.width: 2
                visible: screen.tutorialActive && !screen.stage.hasAgent
                SequentialAnimation on opacity {
                    running: parent.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.25; duration: 900; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 0.25; to: 1; duration: 900; easing.type: Easing.InOutSine }
                }
            }
            RoundIconButton {
                id: newAgentButton
                objectName: "newAgent"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                size: 56
                glyph: "+"
                label: Tr.t("stage.newAgent")
                onActivated: screen.newAgent()
                ToolTip.visible: hovered
                ToolTip.delay: 300
                ToolTip.text: label
            }
        }
    }
}
