import QtQuick
import QtQuick.Shapes
import Zorv.Customize

// The stage drawn flat, for the software backend where Qt Quick 3D cannot run: the same core,
// orbits and cubes, with depth shown by size and stacking order.
Item {
    id: root
    objectName: "coreScene2D"
    required property CoreStage stage

    readonly property real radius: stage.coreRect.width / 2
    readonly property real centreX: stage.coreRect.x + radius
    readonly property real centreY: stage.coreRect.y + radius
    readonly property real power: stage.powerLevel
    readonly property real time: stage.time
    readonly property color primary: stage.primary
    readonly property color secondary: stage.secondary
    readonly property color glow: stage.glow

    // The package under a point of the window, or "".
    function petAt(x, y) {
        let found = null
        for (let i = 0; i < cubes.count; ++i) {
            const cube = cubes.itemAt(i)
            if (cube && cube.contains(cube.mapFromItem(root, x, y)) && (!found || cube.z > found.z))
                found = cube
        }
        return found ? found.petId : ""
    }

    Shape {
        id: halo
        readonly property real extent: root.radius * (4.4 + 0.5 * root.stage.emphasisLevel)
        x: root.centreX - extent / 2
        y: root.centreY - extent / 2
        width: extent
        height: extent
        opacity: 0.25 + 0.75 * root.power
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: halo.extent / 2; centerY: halo.extent / 2
                focalX: centerX; focalY: centerY
                centerRadius: halo.extent / 2
                GradientStop { position: 0.0; color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.5 * root.power) }
                GradientStop { position: 0.26; color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.28 * root.power) }
                GradientStop { position: 0.55; color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08 + 0.05 * root.power) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc {
                centerX: halo.extent / 2; centerY: halo.extent / 2
                radiusX: halo.extent / 2; radiusY: halo.extent / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Item {
        id: layers
        anchors.fill: parent

        // Orbits: ellipses seen from slightly above, with a bright arc running along them.
        Repeater {
            model: 2
            delegate: Shape {
                id: orbit
                required property int index
                readonly property real across: root.radius * 2.64
                x: root.centreX - across / 2
                y: root.centreY - across / 2
                width: across
                height: across
                z: 1
                rotation: index ? -22 : 16
                transform: Scale { origin.x: orbit.across / 2; origin.y: orbit.across / 2; yScale: orbit.index ? 0.34 : 0.28 }
                ShapePath {
                    strokeColor: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.18 + 0.2 * root.power)
                    strokeWidth: 1.2
                    fillColor: "transparent"
                    PathAngleArc {
                        centerX: orbit.across / 2; centerY: orbit.across / 2
                        radiusX: orbit.across / 2 - 1; radiusY: orbit.across / 2 - 1
                        startAngle: 0; sweepAngle: 360
                    }
                }
                ShapePath {
                    strokeColor: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.3 + 0.6 * root.power)
                    strokeWidth: 2.4
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: orbit.across / 2; centerY: orbit.across / 2
                        radiusX: orbit.across / 2 - 1; radiusY: orbit.across / 2 - 1
                        startAngle: (root.time * (orbit.index ? -40 : 32)) % 360
                        sweepAngle: 46
                    }
                }
            }
        }

        Shape {
            id: core
            readonly property real across: root.radius * 1.3
            x: root.centreX - across / 2
            y: root.centreY - across / 2
            width: across
            height: across
            z: 2
            scale: 1 + 0.025 * Math.sin(root.time * 2.1) * root.power
            ShapePath {
                strokeColor: Qt.rgba(1, 1, 1, 0.12 + 0.14 * root.power)
                strokeWidth: 1
                fillGradient: RadialGradient {
                    centerX: core.across * 0.5; centerY: core.across * 0.5
                    focalX: core.across * 0.38; focalY: core.across * 0.32
                    centerRadius: core.across * 0.6
                    GradientStop { position: 0.0; color: Qt.lighter(root.primary, 1.1 + 0.4 * root.power) }
                    GradientStop { position: 0.4; color: Qt.darker(root.primary, 1 + 1.6 * (1 - root.power)) }
                    GradientStop { position: 1.0; color: Qt.darker(root.primary, 3.4) }
                }
                PathAngleArc {
                    centerX: core.across / 2; centerY: core.across / 2
                    radiusX: core.across / 2 - 0.5; radiusY: core.across / 2 - 0.5
                    startAngle: 0; sweepAngle: 360
                }
            }
            // The secondary colour washes the side turned away from the light.
            ShapePath {
                strokeColor: "transparent"
                fillGradient: LinearGradient {
                    x1: core.across * 0.3; y1: core.across * 0.25
                    x2: core.across; y2: core.across
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(root.secondary.r, root.secondary.g, root.secondary.b, 0.45) }
                }
                PathAngleArc {
                    centerX: core.across / 2; centerY: core.across / 2
                    radiusX: core.across / 2 - 0.5; radiusY: core.across / 2 - 0.5
                    startAngle: 0; sweepAngle: 360
                }
            }
        }

        // Cubes behind the core's plane stack under it, those in front over it.
        Repeater {
            id: cubes
            model: root.stage.pets
            delegate: Item {
                id: cube
                required property string modelData
                required property int index
                readonly property string petId: modelData
                readonly property bool hovered: root.stage.hoveredPet === petId
                readonly property vector3d offset: root.stage.petOffset(index, root.stage.pets.length,
                                                                        root.time, root.stage.emphasisLevel)
                readonly property real depthScale: 1 + 0.16 * offset.z
                readonly property real side: root.radius * (0.22 + 0.06 * root.stage.emphasisLevel)
                                             * depthScale * (hovered ? 1.25 : 1)
                x: root.centreX + offset.x * root.radius - side / 2
                y: root.centreY - offset.y * root.radius - side / 2
                width: side
                height: side
                z: offset.z > 0 ? 3 : 0
                opacity: offset.z > 0 ? 1 : 0.72

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * 1.8
                    height: width
                    radius: width / 2
                    color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, cube.hovered ? 0.22 : 0.08 + 0.06 * root.power)
                }
                Rectangle {
                    anchors.fill: parent
                    rotation: root.time * 28 + cube.index * 41
                    radius: width * 0.16
                    border.width: 1
                    border.color: Qt.lighter(root.secondary, 1.6)
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.lighter(root.secondary, cube.hovered ? 1.6 : 1.25) }
                        GradientStop { position: 1.0; color: Qt.darker(root.secondary, 2.2) }
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width * 0.38
                        height: width
                        radius: width * 0.2
                        color: Qt.rgba(root.glow.r, root.glow.g, root.glow.b, 0.35 + 0.4 * root.power)
                    }
                }
            }
        }
    }
}
