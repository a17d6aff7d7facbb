import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// Steps between the versions of a message: previous, "n/total", next. Asks for the neighbouring
// version's branch; the chat decides whether it may switch.
Row {
    id: navigator
    objectName: "branchNavigator"
    // The shown version (from 0), how many there are and their branch ids in display order.
    property int index: 0
    property int total: 0
    property var versions: []
    signal switchTo(string branchId)

    spacing: 2
    height: 32

    StepButton {
        objectName: "branchPrev"
        label: Tr.t("branch.prev")
        path: "M14.5 6.5 9 12l5.5 5.5"
        enabled: navigator.index > 0
        onClicked: navigator.switchTo(navigator.versions[navigator.index - 1])
    }

    Text {
        textFormat: Text.PlainText
        objectName: "branchCount"
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 2
        rightPadding: 2
        text: (navigator.index + 1) + "/" + navigator.total
        color: Theme.text
        font.family: Theme.bodyFont
        font.pixelSize: 13
        font.weight: Font.Medium
        Accessible.role: Accessible.StaticText
        Accessible.name: Tr.t("branch.count")
        Accessible.description: text
    }

    StepButton {
        objectName: "branchNext"
        label: Tr.t("branch.next")
        path: "M9.5 6.5 15 12l-5.5 5.5"
        enabled: navigator.index < navigator.total - 1
        onClicked: navigator.switchTo(navigator.versions[navigator.index + 1])
    }

    // Big enough to hit without aiming, and light enough to read on the dark thread.
    component StepButton: AbstractButton {
        id: step
        property string label
        property string path
        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.name: label
        Keys.onReturnPressed: step.clicked()
        Keys.onEnterPressed: step.clicked()
        background: Rectangle {
            radius: width / 2
            color: step.enabled && step.pressed ? Theme.washHover : step.enabled && step.hovered ? Theme.wash : "transparent"
            border.width: step.visualFocus ? 1 : 0
            border.color: Theme.accent
        }
        contentItem: Item {
            Glyph {
                objectName: "stepGlyph"
                anchors.centerIn: parent
                width: 18
                height: 18
                path: step.path
                lineWidth: 2.2
                color: !step.enabled ? Theme.textFaint : step.hovered ? Theme.accent : Theme.text
            }
        }
        HoverHandler {
            enabled: step.enabled
            cursorShape: Qt.PointingHandCursor
        }
        ThreadToolTip {
            visible: step.hovered && step.enabled
            text: step.label
        }
    }
}
