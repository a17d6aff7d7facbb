import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core

// The app's tooltip: muted text in a small dark box above its control, in place of the style's
// light one.
ToolTip {
    id: tip
    delay: 500
    y: -height - 6
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 12
    }
    background: Rectangle {
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        border.color: Theme.hairline
    }
}
