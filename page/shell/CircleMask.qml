import QtQuick

// Draws the part of a window-sized `source` picture under this item that lies inside a circle,
// with a soft edge: the tutorial's closing sweep shrinks `radius`. `centre` is in window pixels,
// and the item may cover only the circle's square, so the pixels outside it cost nothing.
ShaderEffect {
    property point centre: Qt.point(width / 2, height / 2)
    property real radius: 0
    property real feather: 24
    // The size of the window the source picture shows.
    property size window: Qt.size(width, height)
    readonly property point corner: Qt.point(x, y)
    readonly property size size: Qt.size(width, height)
    fragmentShader: "qrc:/qt/qml/Zorv/Shell/shaders/circlemask.frag.qsb"
}
