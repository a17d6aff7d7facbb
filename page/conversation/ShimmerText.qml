import QtQuick
import Zorv.Core

// A one-line text with a light sweeping across it while `active`: something is still working.
Item {
    id: shimmer
    property string text
    property color color: Theme.text
    property color restColor: Theme.textMuted
    property bool active: false
    property alias font: base.font
    // Where the sweep's centre is, from before the first letter to past the last.
    property real sweep: 0

    readonly property color halfColor: Qt.tint(restColor, Qt.rgba(color.r, color.g, color.b, 0.5))

    // Layouts round sizes to whole pixels; rounding up keeps a text that fits from being elided.
    implicitWidth: Math.ceil(base.implicitWidth)
    implicitHeight: base.implicitHeight

    Text {
        textFormat: Text.PlainText
        id: base
        visible: !shimmer.active
        width: shimmer.width
        text: shimmer.text
        elide: Text.ElideRight
        color: shimmer.color
        font.family: Theme.bodyFont
        font.pixelSize: 14
    }

    // While active the text is cut into side-by-side strips, each clipped to its part and coloured
    // by its distance from the sweep: the strips never overlap, so no letter is drawn twice.
    Repeater {
        model: shimmer.active ? [
            { from: -1e6, to: -30, tone: 0 }, { from: -30, to: -12, tone: 1 }, { from: -12, to: 12, tone: 2 },
            { from: 12, to: 30, tone: 1 }, { from: 30, to: 1e6, tone: 0 }
        ] : []
        delegate: Item {
            required property var modelData
            readonly property real start: Math.max(0, Math.round(shimmer.sweep + modelData.from))
            x: start
            width: Math.max(0, Math.min(shimmer.width, Math.round(shimmer.sweep + modelData.to)) - start)
            height: shimmer.height
            clip: true

            Text {
                textFormat: Text.PlainText
                x: -parent.x
                width: shimmer.width
                text: shimmer.text
                elide: Text.ElideRight
                color: parent.modelData.tone === 2 ? shimmer.color
                     : parent.modelData.tone === 1 ? shimmer.halfColor : shimmer.restColor
                font: base.font
            }
        }
    }

    NumberAnimation on sweep {
        from: -40
        to: shimmer.width + 40
        duration: 1500
        easing.type: Easing.InOutSine
        loops: Animation.Infinite
        running: shimmer.active && shimmer.visible
    }
}
