import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize

// The composer's agent select: a trigger with the current agent's name and a menu of all agents.
Item {
    id: control
    required property CustomizeSession session
    readonly property AgentSelect select: session.agentSelect
    readonly property AgentsProvider agents: session.agents
    readonly property alias menuOpen: menu.visible
    // Escape closes the menu and goes on to the window's own Escape action.
    signal escapePassed()

    implicitWidth: trigger.implicitWidth
    implicitHeight: 36

    Rectangle {
        id: trigger
        objectName: "agentSelectTrigger"
        implicitWidth: triggerRow.implicitWidth + 28
        height: parent.height
        radius: height / 2
        color: triggerMouse.containsMouse || menu.visible ? Theme.washHover : Theme.wash
        border.color: activeFocus ? Theme.focusRing : Theme.hairline
        border.width: activeFocus ? Theme.focusRingWidth : 1
        activeFocusOnTab: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: control.select.triggerText
        Accessible.description: control.select.currentUnavailable ? Tr.t("agents.unavailable") : ""
        ToolTip.visible: triggerMouse.containsMouse && !menu.visible && control.select.unavailableReason !== ""
        ToolTip.delay: 300
        ToolTip.text: control.select.unavailableReason
        Accessible.onPressAction: menu.visible ? menu.close() : menu.open()
        Keys.onReturnPressed: menu.visible ? menu.close() : menu.open()
        Keys.onEnterPressed: menu.visible ? menu.close() : menu.open()
        Keys.onSpacePressed: menu.visible ? menu.close() : menu.open()

        Row {
            id: triggerRow
            anchors.centerIn: parent
            spacing: 8
            // The current agent cannot run: sending would only answer with an error.
            Rectangle {
                objectName: "agentSelectUnavailable"
                visible: control.select.currentUnavailable
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: Theme.danger
            }
            Text {
                textFormat: Text.PlainText
                text: control.select.triggerText
                color: control.select.currentUnavailable ? Theme.textMuted : Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Text {
                visible: control.select.currentUnavailable
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("agents.unavailable")
                color: Theme.danger
                font.family: Theme.bodyFont
                font.pixelSize: 12
            }
            Text {
                text: "\u25be"
                color: Theme.textMuted
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: triggerMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: menu.visible ? menu.close() : menu.open()
        }
    }

    Popup {
        id: menu
        objectName: "agentSelectMenu"
        y: -height - 8
        width: 280
        padding: 6
        // A press outside closes it; Escape closes it and is left to the window as well.
        closePolicy: Popup.CloseOnPressOutsideParent
        onOpened: list.forceActiveFocus()
        // The keys go back to where they were, so the window's own keys keep working.
        onClosed: trigger.forceActiveFocus()
        background: Rectangle {
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.color: Theme.hairlineStrong
        }
        contentItem: FocusScope {
            implicitHeight: column.implicitHeight
            Keys.onEscapePressed: (event) => {
                menu.close()
                event.accepted = true
                control.escapePassed()
            }
            Column {
                id: column
                width: parent.width
                Text {
                    textFormat: Text.PlainText
                    visible: control.select.errorRow !== ""
                    width: parent.width
                    padding: 10
                    wrapMode: Text.WordWrap
                    text: control.select.errorRow
                    color: Theme.danger
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    textFormat: Text.PlainText
                    visible: control.select.emptyRow !== ""
                    width: parent.width
                    padding: 10
                    text: control.select.emptyRow
                    color: Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 13
                }
                ListView {
                    id: list
                    width: parent.width
                    height: Math.min(contentHeight, 320)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: control.agents.agents
                    keyNavigationEnabled: true
                    currentIndex: Math.max(0, control.agents.agents.indexOf(control.agents.currentId))
                    Keys.onReturnPressed: if (currentItem && control.select.choose(currentItem.key)) menu.close()
                    Keys.onEnterPressed: if (currentItem && control.select.choose(currentItem.key)) menu.close()
                    Keys.onSpacePressed: if (currentItem && control.select.choose(currentItem.key)) menu.close()
                    delegate: Rectangle {
                        id: row
                        required property string key
                        required property string name
                        required property bool available
                        required property string unavailableReason
                        readonly property bool current: key === control.agents.currentId
                        width: ListView.view.width
                        height: 40
                        radius: Theme.radiusSmall
                        color: (rowMouse.containsMouse || (ListView.isCurrentItem && list.activeFocus)) && available
                               ? Theme.washHover : current ? Theme.wash : "transparent"
                        border.color: ListView.isCurrentItem && list.activeFocus ? Theme.hairlineStrong : "transparent"
                        enabled: available
                        opacity: available ? 1 : 0.55
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: name
                        Accessible.onPressAction: if (control.select.choose(key)) menu.close()
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Text {
                                textFormat: Text.PlainText
                                width: 14
                                text: row.current ? "\u2713" : ""
                                color: Theme.accent
                                font.pixelSize: 13
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: row.name
                                color: Theme.text
                                font.family: Theme.bodyFont
                                font.pixelSize: 14
                            }
                        }
                        Rectangle {
                            visible: !row.available
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: badge.implicitWidth + 14
                            height: 20
                            radius: 10
                            color: Qt.rgba(1, 0.42, 0.48, 0.14)
                            Text {
                                id: badge
                                anchors.centerIn: parent
                                text: Tr.t("agents.unavailable")
                                color: Theme.danger
                                font.family: Theme.bodyFont
                                font.pixelSize: 11
                            }
                        }
                        // Also over an unavailable row, for its tooltip.
                        HoverHandler {
                            id: rowHover
                            enabled: true
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (control.select.choose(row.key)) menu.close()
                        }
                        ToolTip.visible: rowHover.hovered && !row.available && row.unavailableReason !== ""
                        ToolTip.delay: 300
                        ToolTip.text: row.unavailableReason
                    }
                }
            }
        }
    }
}
