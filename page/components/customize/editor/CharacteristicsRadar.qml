import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Zorv.Core
import Zorv.Customize.Editor

// A model's five characteristics as a radar, drawn in a 200 × 200 plane (centre 100, 100, full
// radius 54). The labels reach past that plane on the sides, so the item is wider than it.
Item {
    id: radar
    property string modelId
    readonly property var target: ModelInfo.radarValues(modelId)
    readonly property int peak: ModelInfo.radarPeakOf(modelId)
    readonly property var axes: ModelInfo.radarAxes

    // Shown values: from `startValues` to `endValues` as progress runs 0 → 1. Set by hand, never
    // bound to `target`, so they still hold the old values when it changes.
    property var startValues: []
    property var endValues: []
    property real progress: 1
    readonly property var shown: endValues.map((value, i) => startValues[i] + (value - startValues[i]) * progress)

    readonly property real full: 54
    readonly property real labelRadius: 72

    implicitWidth: 270
    implicitHeight: 200

    function point(axis, fraction) {
        const angle = ModelInfo.radarAxisAngle(axis) * Math.PI / 180
        return Qt.point(100 + Math.cos(angle) * fraction * full, 100 + Math.sin(angle) * fraction * full)
    }
    function ring(fraction) {
        const points = []
        for (let i = 0; i <= axes.length; ++i)
            points.push(point(i % axes.length, fraction))
        return points
    }

    Component.onCompleted: {
        startValues = target
        endValues = target
    }

    onTargetChanged: {
        const current = shown
        motion.stop()
        if (current.length > 0 && Window.visibility !== Window.Hidden && ModelInfo.radarMoves(current, target)) {
            startValues = current
            endValues = target
            progress = 0
            motion.start()
        } else {
            startValues = target
            endValues = target
            progress = 1
        }
    }

    NumberAnimation {
        id: motion
        target: radar
        property: "progress"
        from: 0
        to: 1
        duration: 420
        easing.type: Easing.OutCubic   // 1 − (1 − t)³
    }

    Item {
        id: plane
        width: 200
        height: 200
        anchors.centerIn: parent
        scale: Math.min(radar.width / radar.implicitWidth, radar.height / radar.implicitHeight)

        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                strokeColor: Theme.hairline
                strokeWidth: 1
                fillColor: "transparent"
                PathPolyline { path: radar.ring(0.34) }
            }
            ShapePath {
                strokeColor: Theme.hairline
                strokeWidth: 1
                fillColor: "transparent"
                PathPolyline { path: radar.ring(0.67) }
            }
            ShapePath {
                strokeColor: Theme.hairlineStrong
                strokeWidth: 1
                fillColor: "transparent"
                PathPolyline { path: radar.ring(1) }
            }
            ShapePath {
                strokeColor: Theme.hairline
                strokeWidth: 1
                fillColor: "transparent"
                PathMultiline {
                    paths: radar.axes.map((axis, i) => [Qt.point(100, 100), radar.point(i, 1)])
                }
            }
            ShapePath {
                strokeColor: Theme.accent
                strokeWidth: 1.5
                joinStyle: ShapePath.RoundJoin
                fillColor: Theme.accentSoft
                PathPolyline {
                    path: radar.shown.length === 0 ? [] : radar.shown.concat([radar.shown[0]]).map(
                              (value, i) => radar.point(i % radar.axes.length, Math.max(0.06, value)))
                }
            }
        }

        Repeater {
            model: radar.axes.length
            delegate: Item {
                id: axis
                required property int index
                readonly property bool isPeak: index === radar.peak
                readonly property point dot: radar.point(index, Math.max(0.06, radar.shown[index] ?? 0))
                readonly property point anchor: radar.point(index, radar.labelRadius / radar.full)
                readonly property string key: "stat." + radar.axes[index]

                Rectangle {
                    readonly property real size: axis.isPeak ? 9 : 6
                    x: axis.dot.x - size / 2
                    y: axis.dot.y - size / 2
                    width: size
                    height: size
                    radius: size / 2
                    color: axis.isPeak ? Theme.text : Theme.accent
                    border.width: axis.isPeak ? 2 : 0
                    border.color: Theme.accent
                }

                Text {
                    textFormat: Text.PlainText
                    x: axis.anchor.x - width * ModelInfo.radarLabelShift(axis.index)
                    y: axis.anchor.y - height / 2
                    text: Tr.t(axis.key)
                    color: axis.isPeak ? Theme.text : Theme.textMuted
                    font.family: Theme.bodyFont
                    font.pixelSize: 11
                    font.weight: axis.isPeak ? Font.Bold : Font.Normal
                }

                MouseArea {
                    id: hover
                    x: axis.anchor.x - 15
                    y: axis.anchor.y - 15
                    width: 30
                    height: 30
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    // The target is the circle of radius 15 around the label's point.
                    containmentMask: QtObject {
                        function contains(p: point): bool {
                            return (p.x - 15) * (p.x - 15) + (p.y - 15) * (p.y - 15) <= 225
                        }
                    }
                }

                ToolTip {
                    parent: hover
                    visible: hover.containsMouse
                    delay: 200
                    y: -height - 4
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: Tr.t(axis.key) + " — " + Tr.t(axis.key + ".desc")
                        color: Theme.textMuted
                        font.family: Theme.bodyFont
                        font.pixelSize: 12
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: Theme.surfaceRaised
                        border.color: Theme.hairline
                    }
                }
            }
        }
    }
}
