import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Customize.Tools

// The install console: the log's lines revealed a few characters per frame (the pace is worked
// out in C++), only the characters in flight drawn as items of their own. It follows the end
// while the reader stays near it.
Rectangle {
    id: console_
    required property ConsoleLog log
    property bool caret: false
    radius: Theme.radius
    color: "#07070a"
    border.color: Theme.hairline

    readonly property real lineHeight: 19
    readonly property real advance: metrics.advanceWidth

    TextMetrics {
        id: metrics
        font: display.font
        text: "M"
    }

    ConsoleDisplay {
        id: display
        log: console_.log
        documentVisible: console_.Window.window !== null && console_.Window.window.visibility !== Window.Hidden
                         && console_.Window.window.visibility !== Window.Minimized
    }

    // Text written at once follows the same rule as a frame's reveal: a view that was near the
    // bottom before it stays at the bottom after it.
    property bool followedBeforeWrite: true
    Connections {
        target: display
        function onWritingAll() {
            console_.followedBeforeWrite = display.follows(lines.contentY, lines.height, lines.contentHeight)
        }
        function onWroteAll() {
            if (console_.followedBeforeWrite)
                Qt.callLater(lines.positionViewAtEnd)
        }
    }

    FrameAnimation {
        running: display.animating && console_.visible
        onTriggered: {
            const following = display.follows(lines.contentY, lines.height, lines.contentHeight)
            if (display.advance(Date.now()) && following)
                Qt.callLater(lines.positionViewAtEnd)
        }
    }

    ListView {
        id: lines
        objectName: "consoleLines"
        anchors.fill: parent
        anchors.margins: 14
        clip: true
        model: display
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        // A display opened on a log already written (the install view left and opened again
        // mid-install) shows its end, where the output goes on.
        Component.onCompleted: positionViewAtEnd()
        // Long lines scroll sideways instead of wrapping, as in a terminal pager: wrapped rows
        // would move the characters in flight, which are placed by line and column.
        contentWidth: Math.max(width, display.widestLine * console_.advance + 8)
        flickableDirection: Flickable.AutoFlickIfNeeded
        ScrollBar.vertical: ScrollBar { policy: lines.contentHeight > lines.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        ScrollBar.horizontal: ScrollBar { policy: lines.contentWidth > lines.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        delegate: Text {
            required property string plain
            height: console_.lineHeight
            text: plain
            textFormat: Text.PlainText
            // Glyphs drawn once into the cache and then copied: a screen of console text redrawn
            // every frame is far cheaper than with distance fields, above all where the GPU is
            // the processor.
            renderType: Text.NativeRendering
            color: plain.startsWith("!! ") ? Theme.danger : plain.startsWith("-> ") ? Theme.accent : "#d6d6de"
            font: display.font
        }

        // The characters in flight, over the lines: a block first, then the character fading in.
        // Each item is a slot used again by later characters, hidden while free.
        Repeater {
            parent: lines.contentItem
            model: display.flight
            delegate: Item {
                id: slot
                required property string character
                required property int line
                required property int column
                required property bool resolved
                required property bool active
                visible: active
                x: column * console_.advance
                y: line * console_.lineHeight
                width: console_.advance
                height: console_.lineHeight
                // A slot taken again starts hidden; only the resolving fades in.
                onResolvedChanged: {
                    if (resolved) {
                        fadeIn.restart()
                    } else {
                        fadeIn.stop()
                        glyph.opacity = 0
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * 0.7
                    height: 12
                    radius: 2
                    color: Theme.accent
                    visible: !slot.resolved
                }
                Text {
                    textFormat: Text.PlainText
                    id: glyph
                    text: slot.character
                    opacity: 0
                    renderType: Text.NativeRendering
                    color: "#d6d6de"
                    font: display.font
                    NumberAnimation {
                        id: fadeIn
                        target: glyph
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 260
                    }
                }
            }
        }

        // The blinking caret after the text while the job runs.
        Rectangle {
            parent: lines.contentItem
            visible: console_.caret
            x: 0
            y: lines.count * console_.lineHeight + 3
            width: 8
            height: 14
            color: Theme.accent
            SequentialAnimation on opacity {
                running: console_.caret && console_.visible
                loops: Animation.Infinite
                NumberAnimation { to: 0; duration: 500 }
                NumberAnimation { to: 1; duration: 500 }
            }
        }
    }
}
