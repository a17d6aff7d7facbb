import QtQuick
import Zorv.Core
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
    RadialGlow {
        id: halo
        readonly property real extent: root.radius * (4.4 + 0.5 * root.stage.emphasisLevel)
        x: root.stage.coreRect.x + root.radius - extent / 2
        y: root.stage.coreRect.y + root.radius - extent / 2
        width: extent
        height: extent
        opacity: 0.25 + 0.75 * root.power
        stops: [
            { position: 0.0, color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.55 * root.power) },
            { position: 0.26, color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.32 * root.power) },
            { position: 0.55, color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08 + 0.06 * root.power) },
            { position: 1.0, color: "transparent" }
        ]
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
