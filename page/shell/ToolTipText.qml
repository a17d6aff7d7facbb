import QtQuick
import Zorv.Core
import Zorv.Shell

Rectangle {
    id: tip
    property alias text: label.text
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    radius: Theme.radiusSmall
    color: Theme.surfaceRaised
    border.color: Theme.hairline
    Text {
        id: label
        anchors.centerIn: parent
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 12
    }
}
