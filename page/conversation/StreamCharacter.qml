import QtQuick
import Zorv.Core

// The letter of a character that is still setting: invisible while its placeholder shows, then
// fading in. The fade moves in a few steps of the colour's alpha rather than by the item's
// opacity: letters on the same step share one material and draw together, where a distinct
// opacity per letter made a batch of its own for each (and the scene graph keeps a vertex buffer
// per batch it ever made, grown to the largest text it ever held).
Text {
    id: glyph
    required property string character
    required property bool blank
    required property bool resolved
    property color baseColor: Theme.text
    property real shown: resolved ? 1 : 0
    readonly property int steps: 8

    text: character
    textFormat: Text.PlainText
    visible: !blank && shown > 0
    color: Qt.rgba(baseColor.r, baseColor.g, baseColor.b, baseColor.a * Math.ceil(shown * steps) / steps)
    Behavior on shown { NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
}
