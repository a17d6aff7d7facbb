import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Zorv.Core
import Zorv.Conversation

// A video of an article, played inline: play and pause, a seek bar and the time. A video the
// system cannot decode turns into a placeholder that says so.
Rectangle {
    id: card
    required property string source
    property string alt
    readonly property bool failed: player.error !== MediaPlayer.NoError
    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState
    readonly property real position: player.position

    objectName: "newsVideo"
    implicitHeight: failed ? 150 : Math.round(width * 9 / 16) + controls.height
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.hairline
    clip: true

    function toggle() {
        if (card.playing)
            player.pause()
        else
            player.play()
    }

    function clock(ms) {
        const seconds = Math.max(0, Math.floor(ms / 1000))
        return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0")
    }

    MediaPlayer {
        id: player
        source: card.source
        videoOutput: output
        audioOutput: AudioOutput {}
        // Paused at its start, a loaded video draws its first frame: a poster instead of a black
        // box until it is played.
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.LoadedMedia && playbackState === MediaPlayer.StoppedState)
                pause()
        }
    }

    Rectangle {
        id: screen
        visible: !card.failed
        x: 1
        y: 1
        width: parent.width - 2
        height: Math.round(card.width * 9 / 16)
        color: "black"
        radius: Theme.radius - 1

        VideoOutput {
            id: output
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
        }

        // Over a still video: a large play mark, its alternative text under it.
        Column {
            anchors.centerIn: parent
            spacing: 10
            visible: !card.playing
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 58
                height: 58
                radius: 29
                color: Qt.rgba(0, 0, 0, 0.55)
                border.color: Theme.hairlineStrong
                Glyph {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 2
                    width: 24
                    height: 24
                    color: Theme.text
                    fill: Theme.text
                    path: "M7 4.5v15l12-7.5z"
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.toggle()
        }
    }

    Row {
        id: controls
        visible: !card.failed
        anchors.bottom: parent.bottom
        x: 10
        width: parent.width - 20
        height: 44
        spacing: 10

        AbstractButton {
            id: playButton
            objectName: "newsVideoPlay"
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            focusPolicy: Qt.TabFocus
            Accessible.name: card.playing ? Tr.t("news.pause") : Tr.t("news.play")
            onClicked: card.toggle()
            background: Rectangle {
                radius: 16
                color: playButton.hovered ? Theme.washHover : Theme.wash
                border.width: playButton.visualFocus ? 1 : 0
                border.color: Theme.accent
            }
            contentItem: Item {
                Glyph {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    color: Theme.text
                    fill: Theme.text
                    path: card.playing ? "M7 5h3v14H7zM14 5h3v14h-3z" : "M8 5v14l11-7z"
                }
            }
        }

        Slider {
            id: seek
            objectName: "newsVideoSeek"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - playButton.width - time.width - 2 * parent.spacing
            from: 0
            to: Math.max(1, player.duration)
            value: player.position
            enabled: player.seekable
            focusPolicy: Qt.TabFocus
            Accessible.name: card.alt
            onMoved: player.setPosition(value)

            background: Rectangle {
                x: seek.leftPadding
                y: seek.topPadding + seek.availableHeight / 2 - height / 2
                width: seek.availableWidth
                height: 4
                radius: 2
                color: Theme.hairlineStrong
                Rectangle {
                    width: seek.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
            handle: Rectangle {
                x: seek.leftPadding + seek.visualPosition * (seek.availableWidth - width)
                y: seek.topPadding + seek.availableHeight / 2 - height / 2
                width: 12
                height: 12
                radius: 6
                color: Theme.text
                border.width: seek.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
        }

        Text {
            textFormat: Text.PlainText
            id: time
            anchors.verticalCenter: parent.verticalCenter
            text: card.clock(player.position) + " / " + card.clock(player.duration)
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }
    }

    // The video cannot be played here.
    Column {
        objectName: "videoUnavailable"
        visible: card.failed
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: Tr.t("news.videoUnavailable")

        Glyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            color: Theme.textFaint
            path: "M15 10l5-3v10l-5-3M3 7h10a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7zM2 2l20 20"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Tr.t("news.videoUnavailable")
            color: Theme.textMuted
            font.family: Theme.bodyFont
            font.pixelSize: 13
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: card.alt !== ""
            text: card.alt
            color: Theme.textFaint
            font.family: Theme.bodyFont
            font.pixelSize: 12
        }
    }

    Keys.onSpacePressed: card.toggle()
}
