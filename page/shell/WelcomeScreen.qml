import QtQuick
import Zorv.Core
import Zorv.Shell

// The application's home while the chat is empty. While the first-run tutorial is active the
// heading is typed out (`typed`; `instant` when the tutorial is already past its welcome).
Item {
    id: welcome
    required property string lead
    required property string brand
    required property string version
    property bool typed: false
    property bool instant: false
    readonly property bool headingShown: typewriter.done

    signal headingTyped()

    WelcomeTypewriter {
        id: typewriter
        segments: [{ text: welcome.lead, style: "lead" }, { text: welcome.brand, style: "mark" }]
        instant: !welcome.typed || welcome.instant
        onDoneReported: welcome.headingTyped()
    }

    readonly property font leadFace: Qt.font({ family: Theme.bodyFont, pixelSize: 22 })
    readonly property font markFace: Qt.font({ family: Theme.displayFont, pixelSize: 88,
                                               weight: Font.DemiBold, letterSpacing: -2 })

    Column {
        anchors.centerIn: parent
        spacing: 4
        Repeater {
            model: typewriter
            delegate: Row {
                id: segment
                required property string style
                required property string text
                required property WelcomeCharacters characters
                readonly property bool mark: style === "mark"
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    textFormat: Text.PlainText
                    objectName: segment.mark ? "welcomeBrand" : "welcomeLead"
                    text: segment.text
                    color: segment.mark ? Theme.text : Theme.textMuted
                    font: segment.mark ? welcome.markFace : welcome.leadFace
                }
                Repeater {
                    model: segment.characters
                    delegate: TypedCharacter {
                        font: segment.mark ? welcome.markFace : welcome.leadFace
                        color: segment.mark ? Theme.text : Theme.textMuted
                    }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 38
        text: welcome.version
        color: Theme.textFaint
        font.family: Theme.monoFont
        font.pixelSize: 12
    }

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
