import QtQuick
import Zorv.Core
import Zorv.ImageEditor

// The brush as it will paint, shown while a slider moves and for 800 ms after the last change.
Item {
    id: preview
    property int size: 48
    property real softness: 0
    width: 200
    height: 60
    visible: opacity > 0
    opacity: 0

    function show() {
        opacity = 1
        hide.restart()
    }

    Behavior on opacity { NumberAnimation { duration: Theme.durationFast } }
    Timer { id: hide; interval: 800; onTriggered: preview.opacity = 0 }

    Rectangle {
        id: disc
        objectName: "brushPreview"
        anchors.centerIn: parent
        // The disc is drawn at most the panel's height; its edge fades as the brush's would.
        readonly property real shown: Math.min(preview.size, 56)
        width: shown
        height: shown
        radius: shown / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(93 / 255, 210 / 255, 1, 1 - preview.softness * 0.6) }
            GradientStop { position: 0.5; color: Qt.rgba(93 / 255, 210 / 255, 1, 1) }
            GradientStop { position: 1; color: Qt.rgba(93 / 255, 210 / 255, 1, 1 - preview.softness * 0.6) }
        }
    }
}
