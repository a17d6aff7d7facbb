import QtQuick
import QtQuick.Shapes
import Zorv.Customize

// The stage in 3D: the agent's glowing core inside a glass shell with two orbits of light, and
// one lit cube per package floating around it, drawn by the stage renderer in a process of its
// own over the stage's scene area, at the stage's render ratio.
Item {
    id: root
    objectName: "coreScene3D"
    required property CoreStage stage

    readonly property real radius: stage.coreRect.width / 2
    readonly property real power: stage.powerLevel
    readonly property real time: stage.time
    readonly property color primary: stage.primary
    readonly property color secondary: stage.secondary
    readonly property color glow: stage.glow

    // Until the renderer's first frame is in (it starts with the scene) nothing shows, then the
    // whole scene comes in together instead of the core popping in over its glow.
    opacity: frames.hasFrame ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    // The package under a point of the window, or "".
    function petAt(x, y) { return frames.petAt(x, y) }

    // The glow around the core is drawn flat behind the 3D view: a bloom pass would cost more
    // than the whole scene.
    Shape {
        id: halo
        readonly property real extent: root.radius * (4.4 + 0.5 * root.stage.emphasisLevel)
        x: root.stage.coreRect.x + root.radius - extent / 2
        y: root.stage.coreRect.y + root.radius - extent / 2
        width: extent
        height: extent
        opacity: 0.25 + 0.75 * root.power
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: halo.extent / 2; centerY: halo.extent / 2
                focalX: centerX; focalY: centerY
                centerRadius: halo.extent / 2
                GradientStop { position: 0.0; color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.55 * root.power) }
                GradientStop { position: 0.26; color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.32 * root.power) }
                GradientStop { position: 0.55; color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08 + 0.06 * root.power) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc {
                centerX: halo.extent / 2; centerY: halo.extent / 2
                radiusX: halo.extent / 2; radiusY: halo.extent / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    RemoteCoreScene {
        id: frames
        objectName: "coreStageFrames"
        stage: root.stage
        viewSize: Qt.size(root.width, root.height)
        x: root.stage.sceneRect.x
        y: root.stage.sceneRect.y
        width: root.stage.sceneRect.width
        height: root.stage.sceneRect.height
        visible: width > 0 && height > 0
        onFailedChanged: if (failed) root.stage.fallBackTo2D()
    }
}
