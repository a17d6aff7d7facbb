import QtQuick
import Zorv.Core

// A turning arc over a faint ring: work under way.
Item {
    id: spinner
    property color color: Theme.accent
    property real lineWidth: 2
    // How much of the colour the faint ring under the arc keeps.
    property real ringOpacity: 0.18
    property bool running: true

    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: ring
        anchors.fill: parent
        // In pixels: the glyphs' box is the spinner's side.
        readonly property real side: Math.min(width, height)
        readonly property real arcRadius: side / 2 - spinner.lineWidth
        readonly property string start: "M" + side / 2 + " " + (side / 2 - arcRadius)

        PathGlyph {
            anchors.fill: parent
            box: ring.side
            lineWidth: spinner.lineWidth
            color: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, spinner.ringOpacity)
            path: ring.start + "a" + ring.arcRadius + " " + ring.arcRadius + " 0 1 1 0 " + 2 * ring.arcRadius
                  + "a" + ring.arcRadius + " " + ring.arcRadius + " 0 1 1 0 " + -2 * ring.arcRadius
        }
        // From twelve o'clock, 110 degrees clockwise.
        PathGlyph {
            anchors.fill: parent
            box: ring.side
            lineWidth: spinner.lineWidth
            color: spinner.color
            path: ring.start + "A" + ring.arcRadius + " " + ring.arcRadius + " 0 0 1 "
                  + (ring.side / 2 + ring.arcRadius * Math.cos(Math.PI / 9)) + " "
                  + (ring.side / 2 + ring.arcRadius * Math.sin(Math.PI / 9))
        }
    }

    RotationAnimator {
        target: ring
        from: 0
        to: 360
        duration: 820
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
