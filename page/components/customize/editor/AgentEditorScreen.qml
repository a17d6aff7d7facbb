import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize
import Zorv.Customize.Editor

// The agent editor: the agent's core on the left, the tabs on the right.
FocusScope {
    id: screen
    required property CustomizeSession session
    required property CoreStage coreStage
    signal back()
    signal openWorkshop()

    AgentEditor {
        id: editor
        session: screen.session
        onDeleted: screen.back()
    }
    readonly property AgentEditor editor: editor

    CoreStageClaim {
        stage: screen.coreStage
        active: screen.visible && editor.hasAgent
        visuals: editor.visuals
        pets: editor.pets
        petLabels: editor.petLabels
        emphasis: editor.petsForward ? CoreStageClaim.Pets : CoreStageClaim.Core
        box: coreArea
        fill: 0.78
        selectable: true
        onHovered: (petId) => editor.hoveredPackage = petId
        onPetSelected: (petId) => editor.selectPet(petId)
    }

    BackButton {
        id: backButton
        objectName: "editorBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        onClicked: screen.back()
    }

    Item {
        id: coreArea
        objectName: "editorCoreArea"
        anchors.left: parent.left
        anchors.top: backButton.bottom
        anchors.bottom: coreCaption.top
        anchors.margins: 28
        width: Math.max(260, parent.width * 0.3)
    }
    Text {
        textFormat: Text.PlainText
        id: coreCaption
        objectName: "editorCoreCaption"
        anchors.horizontalCenter: coreArea.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: coreArea.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: editor.coreCaption
        color: Theme.text
        font.family: Theme.displayFont
        font.pixelSize: 30
        font.weight: Font.DemiBold
    }

    Rectangle {
        id: panel
        anchors.left: coreArea.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 28
        // Below the overlay's close button.
        anchors.top: parent.top
        anchors.topMargin: 84
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.hairline

        Row {
            id: tabBar
            objectName: "editorTabs"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 18
            spacing: 4
            Accessible.role: Accessible.PageTabList
            Accessible.name: Tr.t("stage.configure")
            Repeater {
                model: [
                    { tab: AgentEditor.Model, key: "agents.cat.model" },
                    { tab: AgentEditor.Packages, key: "agents.cat.packages" },
                    { tab: AgentEditor.Prompt, key: "agents.cat.prompt" },
                    { tab: AgentEditor.Appearance, key: "agents.cat.appearance" },
                    { tab: AgentEditor.Settings, key: "agents.cat.settings" }
                ]
                delegate: Rectangle {
                    id: tabButton
                    required property var modelData
                    readonly property bool active: editor.tab === modelData.tab
                    objectName: "editorTab" + modelData.tab
                    width: tabLabel.implicitWidth + 28
                    height: 36
                    radius: 18
                    color: active ? Theme.accentSoft : tabMouse.containsMouse ? Theme.washHover : "transparent"
                    border.color: activeFocus ? Theme.accent : "transparent"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: tabLabel.text
                    Accessible.selected: active
                    Keys.onReturnPressed: editor.tab = modelData.tab
                    Keys.onEnterPressed: editor.tab = modelData.tab
                    Keys.onSpacePressed: editor.tab = modelData.tab
                    Text {
                        textFormat: Text.PlainText
                        id: tabLabel
                        anchors.centerIn: parent
                        text: Tr.t(tabButton.modelData.key)
                        color: tabButton.active ? Theme.text : Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 14
                        font.weight: tabButton.active ? Font.DemiBold : Font.Medium
                    }
                    MouseArea {
                        id: tabMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: editor.tab = tabButton.modelData.tab
                    }
                }
            }
        }

        Rectangle {
            id: refreshButton
            objectName: "editorRefresh"
            anchors.right: parent.right
            anchors.verticalCenter: tabBar.verticalCenter
            anchors.rightMargin: 18
            width: 36
            height: 36
            radius: 18
            opacity: editor.refreshing ? 0.6 : 1
            color: refreshMouse.containsMouse && !editor.refreshing ? Theme.washHover : Theme.wash
            border.color: activeFocus ? Theme.accent : Theme.hairline
            activeFocusOnTab: !editor.refreshing
            Accessible.role: Accessible.Button
            Accessible.name: Tr.t("agents.refresh")
            Keys.onReturnPressed: editor.refresh()
            Keys.onEnterPressed: editor.refresh()
            Keys.onSpacePressed: editor.refresh()
            Text {
                anchors.centerIn: parent
                text: "\u21bb"
                color: Theme.text
                font.pixelSize: 18
                RotationAnimation on rotation {
                    running: editor.refreshing
                    from: 0; to: 360; duration: 900; loops: Animation.Infinite
                    onStopped: parent.rotation = 0
                }
            }
            MouseArea {
                id: refreshMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: !editor.refreshing
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.refresh()
            }
            ToolTip.visible: refreshMouse.containsMouse
            ToolTip.delay: 300
            ToolTip.text: Tr.t("agents.refresh")
        }

        Item {
            id: tabArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 18

            Text {
                textFormat: Text.PlainText
                objectName: "editorNotice"
                anchors.centerIn: parent
                visible: !editor.hasAgent
                text: editor.noticeKey !== "" ? Tr.t(editor.noticeKey) : ""
                color: Theme.textMuted
                font.family: Theme.bodyFont
                font.pixelSize: 16
            }

            Loader {
                anchors.fill: parent
                active: editor.hasAgent && editor.tab === AgentEditor.Model
                sourceComponent: ModelChooserView {
                    objectName: "modelChooser"
                    chooser: editor.chooser
                }
            }
            Loader {
                anchors.fill: parent
                active: editor.hasAgent && editor.tab === AgentEditor.Packages
                sourceComponent: PackagesTabView {
                    objectName: "packagesTab"
                    editor: screen.editor
                    onOpenWorkshop: screen.openWorkshop()
                }
            }
            Loader {
                anchors.fill: parent
                active: editor.hasAgent && editor.tab === AgentEditor.Prompt
                sourceComponent: PromptTabView {
                    objectName: "promptTab"
                    editor: screen.editor
                }
            }
            Loader {
                anchors.fill: parent
                active: editor.hasAgent && editor.tab === AgentEditor.Settings
                sourceComponent: SettingsTab {
                    objectName: "settingsTab"
                    editor: screen.editor
                }
            }
            Loader {
                anchors.fill: parent
                active: editor.hasAgent && editor.tab === AgentEditor.Appearance
                sourceComponent: AppearanceTabView {
                    objectName: "appearanceTab"
                    editor: screen.editor
                }
            }
        }
    }
}
