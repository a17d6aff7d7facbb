import QtQuick
import Zorv.Core

// A small cluster of token marks: the bigger the package, the more marks.
Item {
    id: marks
    property int count: 1
    property color color: Theme.accent
    property bool lit: false

    implicitWidth: 40
    implicitHeight: 40

    // Where each mark sits for clusters of one to five, in a 40 × 40 box.
    readonly property var places: [
        [[20, 20]],
        [[13, 20], [27, 20]],
        [[13, 25], [27, 25], [20, 13]],
        [[13, 13], [27, 13], [13, 27], [27, 27]],
        [[11, 12], [29, 12], [11, 28], [29, 28], [20, 20]]
    ]
    readonly property var layout: places[Math.max(1, Math.min(5, count)) - 1]

    Repeater {
        model: marks.layout.length
        Rectangle {
            required property int index
            readonly property var place: marks.layout[index]
            width: marks.count > 3 ? 10 : 12
            height: width
            radius: 3
            x: place[0] * marks.width / 40 - width / 2
            y: place[1] * marks.height / 40 - height / 2
            rotation: 45
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(marks.color, marks.lit ? 1.45 : 1.25) }
                GradientStop { position: 1; color: marks.color }
            }
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, marks.lit ? 0.45 : 0.22)
        }
    }
}
