import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Zorv.Core
import Zorv.ImageEditor

// A perspective preset: its name above the cube seen from its camera.
AbstractButton {
    id: tile
    property string name
    property var faces: []
    property string edges
    property bool selected: false
    width: 96
    height: 108
    hoverEnabled: true
    Accessible.name: name

    background: Rectangle {
        radius: Theme.radiusSmall
        color: tile.selected ? Theme.accentSoft : tile.hovered ? Theme.wash : Theme.surface
        border.color: tile.selected ? Theme.accent : Theme.hairline
    }
    contentItem: Column {
        spacing: 2
        topPadding: 6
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
        Shape {
            id: cube
            width: 80
            height: 80
            anchors.horizontalCenter: parent.horizontalCenter
            // The cube is drawn in a 100 × 100 view.
            transform: Scale { xScale: cube.width / 100; yScale: cube.height / 100 }
            // A cube shows at most three faces to the camera.
            FacePath { face: tile.faces.length > 0 ? tile.faces[0] : null }
            FacePath { face: tile.faces.length > 1 ? tile.faces[1] : null }
            FacePath { face: tile.faces.length > 2 ? tile.faces[2] : null }
            ShapePath {
                strokeColor: Theme.text
                strokeWidth: 1
                capStyle: ShapePath.RoundCap
                fillColor: "transparent"
                PathSvg { path: tile.edges }
            }
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    component FacePath: ShapePath {
        property var face
        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, face ? face.opacity : 0)
        PathSvg { path: face ? face.path : "" }
    }
}
