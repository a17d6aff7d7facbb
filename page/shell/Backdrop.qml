import QtQuick
import Zorv.Core
import Zorv.Shell

// The overlay's dark stage with two glows. Still on purpose: a full-screen window that repaints
// for decoration alone would keep the machine busy while the panel is open.
Rectangle {
    id: backdrop
    // False where the window is cleared to the backdrop's colour already: a full-window blend
    // fewer in every frame.
    property bool paintsColour: true
    color: paintsColour ? Theme.backdrop : "transparent"

    component Glow: RadialGlow {
        property color color
        width: 900
        height: 900
        stops: [{ position: 0, color: Qt.rgba(color.r, color.g, color.b, 0.16) },
                { position: 1, color: Qt.rgba(color.r, color.g, color.b, 0) }]
    }

    Glow {
        color: Theme.accent
        x: backdrop.width * 0.62 - width / 2
        y: -height * 0.35
        opacity: 0.85
    }
    Glow {
        color: "#4cc9f0"
        x: -width * 0.3
        y: backdrop.height - height * 0.6
        opacity: 0.7
    }
}
