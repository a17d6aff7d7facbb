import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// A genre or lighting preset: its picture and name.
AbstractButton {
    id: tile
    property string name
    property string thumb
    property bool selected: false
    width: 104
    height: 112
    hoverEnabled: true
    Accessible.name: name

    background: Rectangle {
        radius: Theme.radiusSmall
        color: tile.selected ? Theme.accentSoft : tile.hovered ? Theme.wash : Theme.surface
        border.color: tile.selected ? Theme.accent : Theme.hairline
        border.width: tile.selected ? 2 : 1
    }
    contentItem: Column {
        spacing: 4
        topPadding: 6
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 92
            height: 76
            source: tile.thumb
            sourceSize: Qt.size(184, 152)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Text {
            textFormat: Text.PlainText
            width: tile.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.name
            color: tile.selected ? Theme.text : Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
