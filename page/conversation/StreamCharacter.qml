import QtQuick
import Zorv.Core

// One character that is still setting: a soft bar while its placeholder time runs, then the bar
// fades out as the letter fades in. Blanks have no bar.
Item {
    id: cell
    required property string character
    required property bool blank
    required property bool resolved
    property font font
    property color color: Theme.text

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    Rectangle {
        visible: !cell.blank
        anchors.verticalCenter: glyph.verticalCenter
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
