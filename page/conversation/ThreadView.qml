import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.Conversation

// The active chat's thread: its rows, the thinking indicator and the queued messages, with the
// scroll flags, edge fades and the jump-to-end button. Only the rows near the view exist.
Item {
    id: thread
    required property ChatViewModel chat
    // The column the rows are laid out in, centred.
    property real columnWidth: Math.min(width - 48, 760)

    ListView {
        id: list
        objectName: "threadList"
        anchors.fill: parent
        model: thread.chat.items
        spacing: 18
        topMargin: 28
        bottomMargin: 28
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            id: bar
            policy: ScrollBar.AsNeeded
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Theme.hairlineStrong
            }
        }

        delegate: ThreadItemView {
            id: rowItem
            chat: thread.chat
            x: (list.width - thread.columnWidth) / 2
            width: thread.columnWidth
            // The stretch of the row in view, with a margin: what lies outside it is not drawn.
            viewTop: list.contentY - y - 200
            viewBottom: list.contentY + list.height - y + 200
            onExpandImage: (url, alt) => lightbox.show(url, alt)
            onGrew: scroller.update()
            ListView.onRemove: removal.start()
            SequentialAnimation {
                id: removal
                PropertyAction { target: rowItem; property: "ListView.delayRemove"; value: true }
                ParallelAnimation {
                    NumberAnimation { target: rowItem; property: "opacity"; to: 0; duration: 320; easing.type: Easing.OutCubic }
                    NumberAnimation { target: rowItem; property: "scale"; to: 0.985; duration: 320 }
                }
                PropertyAction { target: rowItem; property: "ListView.delayRemove"; value: false }
            }
        }

        footer: Column {
            x: (list.width - thread.columnWidth) / 2
            width: thread.columnWidth
            topPadding: list.count > 0 ? 18 : 0
            spacing: 8

            ThinkingIndicator {
                objectName: "thinking"
                visible: thread.chat.typing
            }

            Repeater {
                model: thread.chat.queue
                delegate: QueuedItemRow {
                    objectName: "queuedRow"
                    required itemId
                    required text
                    required editing
                    required busy
                    required imageCount
                    required failed
                    required error
                    width: thread.columnWidth
                    onSteer: thread.chat.steerQueued(itemId)
                    onRetry: thread.chat.retryQueued(itemId)
                    onEdit: thread.chat.beginEditQueued(itemId)
                    onRemove: thread.chat.removeQueued(itemId)
                    onSave: (newText) => thread.chat.saveQueued(itemId, newText)
                    onCancel: thread.chat.cancelEditQueued(itemId)
                }
            }

            // The end the thread scrolls to.
            Item {
                width: 1
                height: 1
            }
        }
    }

    ThreadScroller {
        id: scroller
        view: list
        // Rows being replaced by a branch operation: nothing scrolls meanwhile.
        suspended: thread.chat.cleaning
        held: bar.pressed
    }

    Connections {
        target: thread.chat
        function onScrollRequested(smooth) {
            if (smooth)
                scroller.smoothToEnd()
            else
                Qt.callLater(scroller.jumpToEnd)
        }
        function onStateChanged() { scroller.update() }
    }

    // Edges fade while there is more to see beyond them.
    Rectangle {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44
        opacity: scroller.scrolled ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.background }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44
        opacity: scroller.moreBelow ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.background }
        }
    }

    RoundButton {
        id: jump
        objectName: "jumpToEnd"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        width: 38
        height: 38
        opacity: scroller.moreBelow ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        hoverEnabled: true
        Accessible.name: Tr.t("thread.jumpToEnd")
        ThreadToolTip {
            visible: jump.hovered
            text: Tr.t("thread.jumpToEnd")
        }
        onClicked: scroller.smoothToEnd()
        background: Rectangle {
            radius: width / 2
            color: jump.hovered ? Theme.surfaceRaised : Theme.surface
            border.color: Theme.hairlineStrong
        }
        contentItem: Canvas {
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = Theme.text
                ctx.lineWidth = 1.8
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                ctx.beginPath()
                ctx.moveTo(width / 2, height * 0.28)
                ctx.lineTo(width / 2, height * 0.72)
                ctx.moveTo(width * 0.3, height * 0.52)
                ctx.lineTo(width / 2, height * 0.72)
                ctx.lineTo(width * 0.7, height * 0.52)
                ctx.stroke()
            }
        }
    }

    ImageLightbox {
        id: lightbox
        function show(url, alt) {
            source = url
            lightbox.alt = alt
            open()
        }
    }
}
