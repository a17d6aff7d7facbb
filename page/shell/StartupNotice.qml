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
            segments: [{ text: notice.text, style: "notice" }]
            interval: 38
        }
        Row {
            Repeater {
                model: typewriter
                delegate: Row {
                    id: segment
                    required property string text
                    required property WelcomeCharacters characters
                    Text {
                        textFormat: Text.PlainText
                        id: label
                        objectName: "startupText"
                        text: segment.text
                        color: Theme.text
                        font: notice.face
                    }
                    Repeater {
                        model: segment.characters
                        delegate: TypedCharacter {
                            font: notice.face
                            color: Theme.text
                        }
                    }
                }
            }
        }
        Rectangle {
            width: 2
            height: notice.face.pixelSize + 4
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.accent
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                running: notice.visible && notice.Window.visibility !== Window.Hidden
                NumberAnimation { to: 0; duration: 450 }
                NumberAnimation { to: 1; duration: 450 }
            }
        }
    }

    readonly property font face: Qt.font({ family: Theme.monoFont, pixelSize: 17, letterSpacing: 0.4 })

    // A character still setting: a soft bar, then the letter fading in as the bar fades out.
    component TypedCharacter: Item {
        id: cell
        required property string character
        required property bool blank
        required property bool resolved
        property font font
        property color color
        implicitWidth: glyph.implicitWidth
        implicitHeight: glyph.implicitHeight
        Rectangle {
            visible: !cell.blank
            anchors.verticalCenter: parent.verticalCenter
            x: 0.5
            width: Math.max(3, cell.width - 1)
            height: Math.round(cell.font.pixelSize * 0.62)
            radius: 2
            color: Theme.hairlineStrong
            opacity: cell.resolved ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }
        Text {
            textFormat: Text.PlainText
            id: glyph
            text: cell.character
            font: cell.font
            color: cell.color
            opacity: cell.resolved ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
        }
    }
}
