import QtQuick
import QtQuick.Layouts
import Zorv.Core

// A failure the user should see, with a "×" that clears it. Hidden while there is no text.
Item {
    id: line
    property string text
    signal dismissed()

    visible: text !== ""
    implicitWidth: row.implicitWidth
    implicitHeight: visible ? row.implicitHeight : 0

    RowLayout {
        id: row
        width: line.width
        spacing: 8
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: line.text
            wrapMode: Text.Wrap
            color: Theme.danger
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        Rectangle {
            id: dismiss
            Layout.alignment: Qt.AlignTop
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: dismissMouse.containsMouse || activeFocus ? Theme.washHover : "transparent"
            border.width: activeFocus ? 1 : 0
            border.color: Theme.accent
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: Tr.t("editor.dismiss")
            Accessible.onPressAction: line.dismissed()
            Keys.onReturnPressed: line.dismissed()
            Keys.onEnterPressed: line.dismissed()
            Keys.onSpacePressed: line.dismissed()
            Text {
                anchors.centerIn: parent
                text: "×"
                color: dismissMouse.containsMouse ? Theme.text : Theme.danger
                font.pixelSize: 16
            }
            MouseArea {
                id: dismissMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: line.dismissed()
            }
        }
    }
}
