import QtQuick
import QtQuick.Controls.Basic
import Zorv.Core
import Zorv.ImageEditor

// One of the area tool's sliders with its label and value.
Row {
    id: row
    property string label
    property alias from: slider.from
    property alias to: slider.to
    property real value
    signal moved(real value)
    spacing: 8

    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: Theme.textMuted
        font.family: Theme.bodyFont
        font.pixelSize: 12
    }
    Slider {
        id: slider
        width: 160
        value: row.value
        stepSize: 1
        onMoved: row.moved(value)
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        text: Math.round(row.value)
        color: Theme.text
        font.family: Theme.monoFont
        font.pixelSize: 12
    }
}
