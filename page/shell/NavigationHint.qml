import QtQuick
import Zorv.Core
import Zorv.Shell

// Bottom-left hint: a Back button when Back is possible (with "Cancel" beside it where the view
// offers one), otherwise "Esc to exit".
Item {
    id: hint
    required property bool canGoBack
    required property string backLabel
    required property string escLabel
    property bool canCancel: false
    property string cancelLabel
    signal back()
    signal cancel()

    implicitWidth: canGoBack ? backButton.width + (cancelButton.visible ? cancelButton.width + 10 : 0) : escRow.implicitWidth
    implicitHeight: 36

    Rectangle {
        id: backButton
        objectName: "navigationBack"
        visible: hint.canGoBack
        width: backRow.implicitWidth + 28
        height: 36
        radius: height / 2
        color: backMouse.containsMouse || activeFocus ? Theme.surfaceRaised : Theme.wash
        border.color: activeFocus ? Theme.accent : Theme.hairline
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: hint.backLabel
        Accessible.onPressAction: hint.back()
        Keys.onReturnPressed: hint.back()
        Keys.onEnterPressed: hint.back()
        Keys.onSpacePressed: hint.back()
        Row {
            id: backRow
            anchors.centerIn: parent
            spacing: 8
            Text {
                text: "\u2190"
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 15
            }
            Text {
                textFormat: Text.PlainText
                text: hint.backLabel
                color: Theme.text
                font.family: Theme.bodyFont
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: hint.back()
        }
    }

    Row {
        id: escRow
        visible: !hint.canGoBack
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Rectangle {
            width: escText.implicitWidth + 14
            height: 24
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.05)
            border.color: Theme.hairlineStrong
            Text {
                id: escText
                anchors.centerIn: parent
                text: "Esc"
                color: Theme.text
                font.family: Theme.monoFont
                font.pixelSize: 12
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: hint.escLabel
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
    }

    Rectangle {
        id: cancelButton
        objectName: "navigationCancel"
        visible: hint.canGoBack && hint.canCancel
        anchors.left: backButton.right
        anchors.leftMargin: 10
        width: cancelText.implicitWidth + 28
        height: 36
        radius: height / 2
        color: cancelMouse.containsMouse || activeFocus ? Theme.surfaceRaised : "transparent"
        border.color: activeFocus ? Theme.accent : Theme.hairline
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: hint.cancelLabel
        Accessible.onPressAction: hint.cancel()
        Keys.onReturnPressed: hint.cancel()
        Keys.onSpacePressed: hint.cancel()
        Text {
            textFormat: Text.PlainText
            id: cancelText
            anchors.centerIn: parent
            text: hint.cancelLabel
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        MouseArea {
            id: cancelMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: hint.cancel()
        }
    }
}
