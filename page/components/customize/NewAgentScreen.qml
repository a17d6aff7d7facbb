import QtQuick
import Zorv.Core

// The new-agent wizard's frame. Its steps arrive with the wizard itself.
Item {
    id: screen

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 520)
        spacing: 14
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.t("wizard.title")
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 36
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "wizardLater"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Tr.t("wizard.later")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 15
        }
    }
}
