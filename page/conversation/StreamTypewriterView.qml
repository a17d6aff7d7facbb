import QtQuick
import Zorv.Core
import Zorv.Conversation

// An agent's growing text, typed out: everything shown is laid out once, as one selectable run, the
// characters still setting drawn over their own places, and a blinking cursor after the last one.
Item {
    id: view
    property StreamTextStore store
    property string messageId
    property string text
    property bool live
    property string base
    property RowMemory memory
    property alias font: edit.font
    property color color: Theme.text
    readonly property alias typewriter: typewriter

    signal settled()
    signal closedPrefix(string prefix)
    signal grew()

    implicitWidth: edit.implicitWidth
    implicitHeight: edit.implicitHeight

    StreamTypewriter {
        id: typewriter
        store: view.store
        messageId: view.messageId
        text: view.text
        live: view.live
        base: view.base
        memory: view.memory
        // Not yet in a window is not hidden: the text would otherwise appear whole on creation.
        hidden: view.Window.window !== null
                && (view.Window.visibility === Window.Hidden || view.Window.visibility === Window.Minimized)
        document: edit.textDocument
        onSettledReported: view.settled()
        onClosedPrefixReported: (prefix) => view.closedPrefix(prefix)
        onGrew: view.grew()
    }

    // Frames only while something animates: an idle typewriter costs nothing.
    FrameAnimation {
        running: typewriter.frameRequested
        onTriggered: typewriter.frame()
    }

    TextEdit {
        id: edit
        objectName: "typedText"
        width: view.width
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: view.color
        selectionColor: Theme.accentSoft
        font.family: Theme.bodyFont
        font.pixelSize: 15

        FontMetrics {
            id: metrics
            font: edit.font
        }

        // All placeholder bars, then all letters: drawn in that order, each kind joins into a few
        // batches of the scene graph instead of alternating bar, letter, bar, letter.
        Repeater {
            model: typewriter.characters
            delegate: StreamPlaceholder {
                required property int offset
                required property string character
                // Read again whenever the text or its width changes: a word that grows may wrap.
                readonly property rect box: (edit.length, edit.width, edit.positionToRectangle(offset))
                x: box.x + 0.5
                y: box.y + (box.height - height) / 2
                width: Math.max(3, metrics.advanceWidth(character) - 1)
                height: Math.round(edit.font.pixelSize * 0.62)
            }
        }
        Repeater {
            model: typewriter.characters
            delegate: StreamCharacter {
                required property int offset
                readonly property rect box: (edit.length, edit.width, edit.positionToRectangle(offset))
                x: box.x
                y: box.y
                font: edit.font
                baseColor: view.color
            }
        }

        Rectangle {
            objectName: "typingCursor"
            readonly property rect box: (edit.length, edit.width, edit.positionToRectangle(edit.length))
            x: box.x + 2
            y: box.y + 2
            width: 2
            height: Math.max(4, box.height - 4)
            radius: 1
            color: Theme.accent
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                running: view.visible && !typewriter.hidden
                NumberAnimation { to: 0; duration: 450 }
                NumberAnimation { to: 1; duration: 450 }
            }
        }
    }
}
