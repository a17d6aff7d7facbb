import QtQuick

// A layer effect that keeps its source inside a circle (outside it when `invert`), with a soft
// edge. The tutorial's sweeps grow or shrink `radius`.
ShaderEffect {
    property point centre: Qt.point(width / 2, height / 2)
    property real radius: 0
    property real feather: 24
    property real invert: 0
    readonly property size size: Qt.size(width, height)
    fragmentShader: "qrc:/qt/qml/Zorv/Shell/shaders/circlemask.frag.qsb"
}
