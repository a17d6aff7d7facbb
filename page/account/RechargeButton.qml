import QtQuick
import Zorv.Core

// The pay button: a charged gradient, a spinner and the busy label while a purchase runs.
Rectangle {
    id: button
    property string label
    property bool active: true
    property bool busy: false
    signal clicked()

    implicitHeight: 56
    radius: height / 2
    opacity: active || busy ? 1 : 0.4
    Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: mouse.containsMouse && button.active ? "#9d90ff" : Theme.accent }
        GradientStop { position: 1; color: mouse.containsMouse && button.active ? "#6fd9ff" : "#5a8cff" }
    }
    border.width: button.activeFocus ? 2 : 0
    border.color: Qt.rgba(1, 1, 1, 0.7)

    // Always in the Tab chain: the focus must not vanish from under the keyboard when paying starts.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (active) button.clicked()
    Keys.onReturnPressed: if (active) button.clicked()
    Keys.onEnterPressed: if (active) button.clicked()
    Keys.onSpacePressed: if (active) button.clicked()

    // A soft light under the button while it can be pressed.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -6
        radius: height / 2
        color: "transparent"
        border.width: 6
        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, button.active ? 0.16 : 0)
    }

    Row {
        anchors.centerIn: parent
        spacing: 12

        Spinner {
            visible: button.busy
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            lineWidth: 2.2
            ringOpacity: 0.25
        }

        Text {
            textFormat: Text.PlainText
            objectName: "payButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            color: "white"
            font.family: Theme.bodyFont
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.active
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
