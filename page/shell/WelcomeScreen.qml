import QtQuick
import Zorv.Core
import Zorv.Shell

// The application's home while the chat is empty.
Item {
    id: welcome
    required property string lead
    required property string brand
    required property string version

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: welcome.lead
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 22
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: welcome.brand
            color: Theme.text
            font.family: Theme.displayFont
            font.pixelSize: 88
            font.weight: Font.DemiBold
            font.letterSpacing: -2
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 38
        text: welcome.version
        color: Theme.textFaint
        font.family: Theme.monoFont
        font.pixelSize: 12
    }
}
