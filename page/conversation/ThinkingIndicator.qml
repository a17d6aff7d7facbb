import QtQuick
import Zorv.Core

// Three dots pulsing in turn while the agent works on an answer.
Row {
    id: indicator
    spacing: 10
    Accessible.role: Accessible.Indicator
    Accessible.name: Tr.t("thread.thinking")

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Repeater {
            model: 3
            delegate: Rectangle {
                id: dot
                required property int index
                property real pulse: 0
                width: 7
                height: 7
                radius: 3.5
                color: Theme.accent
                opacity: 0.28 + 0.72 * pulse
                scale: 0.8 + 0.35 * pulse

                // Every dot's cycle lasts as long; only where the pause sits differs, so they stay in turn.
                SequentialAnimation on pulse {
                    running: indicator.visible
                    loops: Animation.Infinite
                    PauseAnimation { duration: dot.index * 170 }
                    NumberAnimation { to: 1; duration: 340; easing.type: Easing.OutSine }
                    NumberAnimation { to: 0; duration: 340; easing.type: Easing.InSine }
                    PauseAnimation { duration: (2 - dot.index) * 170 + 220 }
                }
            }
        }
    }

    ShimmerText {
        anchors.verticalCenter: parent.verticalCenter
        text: Tr.t("thread.thinking")
        active: indicator.visible
        color: Theme.text
        restColor: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 13
    }
}
