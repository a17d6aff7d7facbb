import QtQuick
import Zorv.Core

// A round avatar with the user's initial.
Rectangle {
    id: avatar
    property string initial: "·"
    property int size: 36
    width: size
    height: size
    radius: size / 2
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter(Theme.accent, 1.2) }
        GradientStop { position: 1; color: Qt.darker(Theme.accent, 1.8) }
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: avatar.initial
        color: "white"
        font.family: Theme.displayFont
        font.pixelSize: avatar.size * 0.44
        font.weight: Font.DemiBold
    }
}
