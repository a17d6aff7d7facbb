import QtQuick
import Zorv.Core

// A package's picture: its icon when it may be shown, else the green cube.
Item {
    id: art
    property string icon
    property bool lit: true

    Image {
        id: picture
        anchors.fill: parent
        visible: art.icon !== "" && status === Image.Ready
        source: art.icon
        sourceSize: Qt.size(128, 128)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
    }
    Glyph {
        anchors.fill: parent
        visible: !picture.visible
        lineWidth: 1.5
        path: "M12 2.5l8.5 4.75v9.5L12 21.5l-8.5-4.75v-9.5zM12 12l8.5-4.75M12 12v9.5M12 12L3.5 7.25"
        color: art.lit ? Theme.success : Theme.textMuted
    }
}
