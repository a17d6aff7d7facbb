import QtQuick
import Zorv.Core
import Zorv.Shell

// "Initializing application…", typed out while the agent service is not up yet.
Column {
    id: notice
    objectName: "startupNotice"
    required property string text
    spacing: 22

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 46
        height: 46
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: Theme.hairlineStrong
            border.width: 2
        }
        Item {
            anchors.fill: parent
            RotationAnimator on rotation {
                from: 0; to: 360; duration: 1400; loops: Animation.Infinite
                running: notice.visible && notice.Window.visibility !== Window.Hidden
            }
            Rectangle {
                width: 10; height: 10; radius: 5
                color: Theme.accent
                x: parent.width / 2 - width / 2
                y: -height / 2 + 1
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        WelcomeTypewriter {
            id: typewriter
            text: notice.text
            interval: 38
        }
        Text {
            id: label
            objectName: "startupText"
            text: typewriter.shown
            color: Theme.text
            font.family: Theme.monoFont
            font.pixelSize: 17
            font.letterSpacing: 0.4
        }
        Rectangle {
            width: 2
            height: label.font.pixelSize + 4
            anchors.verticalCenter: label.verticalCenter
            color: Theme.accent
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                running: notice.visible && notice.Window.visibility !== Window.Hidden
                NumberAnimation { to: 0; duration: 450 }
                NumberAnimation { to: 1; duration: 450 }
            }
        }
    }
}
