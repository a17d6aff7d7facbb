import QtQuick
import QtQuick.Shapes
import Zorv.Core
import Zorv.Shell

// The overlay's dark stage with two glows. Still on purpose: a full-screen window that repaints
// for decoration alone would keep the machine busy while the panel is open.
Rectangle {
    id: backdrop
    color: Theme.backdrop

    component Glow: Shape {
        id: glow
        property color tint
        width: 900
        height: 900
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow.width / 2; centerY: glow.height / 2
                focalX: centerX; focalY: centerY
                centerRadius: glow.width / 2
                GradientStop { position: 0.0; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0.16) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc {
                centerX: glow.width / 2; centerY: glow.height / 2
                radiusX: glow.width / 2; radiusY: glow.height / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Glow {
        tint: Theme.accent
        x: backdrop.width * 0.62 - width / 2
        y: -height * 0.35
        opacity: 0.85
    }
    Glow {
        tint: "#4cc9f0"
        x: -width * 0.3
        y: backdrop.height - height * 0.6
        opacity: 0.7
    }
}
