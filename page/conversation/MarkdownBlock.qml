import QtQuick
import Zorv.Core

// Prose of an agent's answer: rich text that can be selected and copied. Its links carry checked
// addresses only; a refused one has none, so clicking it does nothing.
TextEdit {
    id: block
    required property string html

    text: html
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    wrapMode: TextEdit.Wrap
    color: Theme.text
    selectionColor: Theme.accentSoft
    selectedTextColor: Theme.text
    font.family: Theme.bodyFont
    font.pixelSize: 15

    HoverHandler {
        cursorShape: block.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
