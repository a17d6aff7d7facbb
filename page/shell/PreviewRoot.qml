import QtQuick
import Zorv.Core
import Zorv.Shell

// Developer previews: one screen alone on the dark background.
Rectangle {
    id: root
    required property Page page
    color: Theme.background

    Emblem {
        visible: root.page.corePreview
        anchors.centerIn: parent
        width: 220
        height: 220
    }

    Text {
        textFormat: Text.PlainText
        visible: !root.page.corePreview
        anchors.centerIn: parent
        text: "No preview of \u201c" + root.page.preview + "\u201d in this build"
        color: Theme.textFaint
        font.family: Theme.monoFont
        font.pixelSize: 14
    }
}
