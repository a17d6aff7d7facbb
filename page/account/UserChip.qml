import QtQuick
import Zorv.Core
import Zorv.Account

// The signed-in user at the foot of the sidebar: opens the account card; the gear opens settings.
Rectangle {
    id: chip
    required property AuthProvider auth
    property bool showSettings: true
    signal openAccount()
    signal openSettings()

    height: 56
    radius: Theme.radius
    color: mouse.containsMouse || activeFocus ? Theme.surfaceRaised : Theme.surface
    border.color: activeFocus ? Theme.focusRing : Theme.hairline
    border.width: activeFocus ? Theme.focusRingWidth : 1
    Behavior on color { ColorAnimation { duration: Theme.durationFast } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Tr.t("auth.chip.aria")
    Accessible.onPressAction: chip.openAccount()
    Keys.onReturnPressed: chip.openAccount()
    Keys.onEnterPressed: chip.openAccount()
    Keys.onSpacePressed: chip.openAccount()

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.openAccount()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Avatar {
            initial: chip.auth.initial
            size: 34
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: chip.width - 110
            elide: Text.ElideRight
            text: chip.auth.displayName
            color: Theme.text
            font.family: Theme.bodyFont
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }

    Rectangle {
        visible: chip.showSettings
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        id: settingsButton
        objectName: "settingsButton"
        width: 34; height: 34; radius: 17
        color: gear.containsMouse || activeFocus ? Theme.washHover : "transparent"
        border.color: activeFocus ? Theme.focusRing : "transparent"
        border.width: activeFocus ? Theme.focusRingWidth : 1
        activeFocusOnTab: chip.showSettings
        Accessible.role: Accessible.Button
        Accessible.name: Tr.t("sidebar.settings")
        Accessible.onPressAction: chip.openSettings()
        Keys.onReturnPressed: chip.openSettings()
        Keys.onEnterPressed: chip.openSettings()
        Keys.onSpacePressed: chip.openSettings()
        Text {
            anchors.centerIn: parent
            text: "\u2699"
            color: gear.containsMouse || settingsButton.activeFocus ? Theme.text : Theme.textMuted
            font.pixelSize: 18
        }
        MouseArea {
            id: gear
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.openSettings()
        }
    }
}
