import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core

// A labelled multi-line field in the dark style. Tab leaves it instead of typing a tab, so the
// dialog stays keyboard-reachable; the text it shows is the state holder's, which cuts it to size.
Column {
    id: area
    property string label
    property string text
    property string placeholder
    property bool readOnly: false
    property int boxHeight: 120
    property alias input: field
    signal edited(string text)

    spacing: 8

    Text {
        textFormat: Text.PlainText
        text: area.label
        width: area.width
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    Rectangle {
        width: area.width
        height: area.boxHeight
        radius: Theme.radius
        color: field.activeFocus ? Theme.surfaceRaised : Theme.surface
        border.width: 1
        border.color: field.activeFocus ? Theme.accent : Theme.hairline
        Behavior on border.color { ColorAnimation { duration: Theme.durationFast } }

        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            clip: true

            TextArea {
                id: field
                text: area.text
                readOnly: area.readOnly
                placeholderText: area.placeholder
                wrapMode: TextEdit.Wrap
                color: Theme.text
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                placeholderTextColor: Theme.textFaint
                font.family: Theme.bodyFont
                font.pixelSize: 15
                leftPadding: 16
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12
                background: null
                Accessible.name: area.label
                // What the form keeps wins: it cuts a text over the limit and refuses edits while a
                // report is on its way, and the field must never show what would not be sent.
                onTextChanged: {
                    if (text === area.text)
                        return
                    area.edited(text)
                    if (text !== area.text) {
                        const caret = cursorPosition
                        text = Qt.binding(() => area.text)
                        cursorPosition = Math.min(caret, length)
                    }
                }
                Keys.onTabPressed: field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
    }
}
