import QtQuick
import QtQuick.Shapes
import Zorv.Core

// A line glyph drawn from an SVG path in a 24 × 24 box, scaled to the item's size.
Item {
    id: glyph
    property string path
    property color color: Theme.textMuted
    property color fill: "transparent"
    // In the units of the 24 × 24 box, so the stroke scales with the glyph.
    property real lineWidth: 1.8

    implicitWidth: 16
    implicitHeight: 16
    // Shapes have no antialiasing of their own; a small multisampled layer smooths the edges.
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    Shape {
        width: 24
        height: 24
        scale: Math.min(glyph.width, glyph.height) / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            strokeColor: glyph.color
            strokeWidth: glyph.lineWidth
            fillColor: glyph.fill
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.path }
        }
    }
}
