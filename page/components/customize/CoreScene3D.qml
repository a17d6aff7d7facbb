import QtQuick
import QtQuick.Shapes
import QtQuick3D
import Zorv.Customize

// The stage in 3D: the agent's glowing core inside a glass shell with two orbits of light, and
// one lit cube per package floating around it. Scene units are window pixels on the plane of the
// core, so the core lands exactly on the stage's coreRect. The view covers only the stage's
// sceneRect and draws at the stage's render ratio: it is laid out that much smaller (or larger)
// and scaled back to the window.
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

    // The package under a point of the window, or "".
    function petAt(x, y) {
        const point = view3d.mapFromItem(root, x, y)
        if (!view3d.visible || point.x < 0 || point.y < 0 || point.x >= view3d.width || point.y >= view3d.height)
            return ""
        const hit = view3d.pick(point.x, point.y)
        return hit.objectHit && hit.objectHit.petId !== undefined ? hit.objectHit.petId : ""
    }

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

    View3D {
        id: view3d
        objectName: "coreStageView3D"
        // Window pixels to drawn pixels, over the device's own ratio.
        readonly property real resolution: root.stage.renderRatio / Math.max(0.5, Screen.devicePixelRatio)
        readonly property rect place: root.stage.sceneRect
        // The scene draws only around the core (the rest of the window would be transparent
        // pixels, paid for on every frame), with the eye in front of the middle of that place.
        x: place.x
        y: place.y
        width: place.width * resolution
        height: place.height * resolution
        visible: place.width > 0 && place.height > 0
        transformOrigin: Item.TopLeft
        scale: 1 / resolution
        camera: camera

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Transparent
            // No multisampling: it multiplies a software renderer's work for a few softer edges.
            antialiasingMode: SceneEnvironment.NoAA
        }

        // Scene units are drawn pixels; x and y are measured from the middle of the window.
        PerspectiveCamera {
            id: camera
            readonly property real distance: root.stage.cameraDistance * view3d.resolution
            x: (view3d.place.x + view3d.place.width / 2 - root.width / 2) * view3d.resolution
            y: (root.height / 2 - view3d.place.y - view3d.place.height / 2) * view3d.resolution
            z: distance
            // Exactly the place's height on the core's plane: one scene unit per drawn pixel.
            fieldOfView: 2 * Math.atan(view3d.place.height / Math.max(1, 2 * root.stage.cameraDistance)) * 180 / Math.PI
            clipNear: 10
            clipFar: distance * 4
        }

        Node {
            id: world
            scale: Qt.vector3d(view3d.resolution, view3d.resolution, view3d.resolution)

            // One light and the core's own: the secondary colour comes in through the ambient.
            DirectionalLight {
                eulerRotation: Qt.vector3d(-32, -28, 0)
                brightness: 0.9
                ambientColor: Qt.rgba(0.06 + 0.08 * root.secondary.r, 0.06 + 0.08 * root.secondary.g,
                                      0.08 + 0.08 * root.secondary.b, 1)
            }

            Node {
                id: core
                x: root.stage.coreRect.x + root.radius - root.width / 2
                y: root.height / 2 - (root.stage.coreRect.y + root.radius)
                eulerRotation.y: root.stage.turn * 57.2958

                // The core lights its own cubes.
                PointLight {
                    color: root.glow
                    brightness: 1.6 * root.power
                    constantFade: 1
                    linearFade: 0
                    quadraticFade: 0
                }

                Model {
                    id: nucleus
                    source: "#Sphere"
                    scale: Qt.vector3d(1, 1, 1).times(root.radius * (0.62 + 0.03 * Math.sin(root.time * 2.1) * root.power) / 50)
                    materials: PrincipledMaterial {
                        baseColor: Qt.darker(root.primary, 1.6 + 1.4 * (1 - root.power))
                        metalness: 0.15
                        roughness: 0.22
                        emissiveFactor: Qt.vector3d(root.primary.r, root.primary.g, root.primary.b).times(0.85 * root.power)
                    }
                }

                Model {
                    id: shell
                    source: "#Sphere"
                    scale: Qt.vector3d(1, 1, 1).times(root.radius / 50)
                    eulerRotation: Qt.vector3d(18, root.time * 9, 0)
                    materials: PrincipledMaterial {
                        baseColor: Qt.rgba(root.secondary.r, root.secondary.g, root.secondary.b, 0.07 + 0.05 * root.power)
                        alphaMode: PrincipledMaterial.Blend
                        metalness: 0.0
                        roughness: 0.05
                        specularAmount: 1.0
                        emissiveFactor: Qt.vector3d(root.glow.r, root.glow.g, root.glow.b).times(0.12 * root.power)
                        cullMode: Material.NoCulling
                    }
                }

                // Two orbits of light, tilted against each other, turning slowly. The dots are
                // opaque and unlit: the cheapest thing a renderer can draw.
                Repeater3D {
                    model: [Qt.vector3d(72, 0, 18), Qt.vector3d(58, 0, -34)]
                    delegate: Node {
                        required property var modelData
                        required property int index
                        eulerRotation: Qt.vector3d(modelData.x, root.time * (index ? -14 : 11), modelData.z)
                        Repeater3D {
                            model: 14
                            delegate: Model {
                                required property int index
                                readonly property real angle: index * Math.PI * 2 / 14
                                source: "#Sphere"
                                x: Math.cos(angle) * root.radius * 1.32
                                z: Math.sin(angle) * root.radius * 1.32
                                scale: Qt.vector3d(1, 1, 1).times(root.radius * (index % 7 ? 0.012 : 0.026) / 50)
                                materials: dotMaterial
                            }
                        }
                    }
                }
                PrincipledMaterial {
                    id: dotMaterial
                    lighting: PrincipledMaterial.NoLighting
                    // Dimmed towards the dark background rather than made transparent.
                    baseColor: Qt.rgba(root.glow.r * (0.3 + 0.7 * root.power), root.glow.g * (0.3 + 0.7 * root.power),
                                       root.glow.b * (0.3 + 0.7 * root.power), 1)
                }

                // One cube per package.
                Repeater3D {
                    model: root.stage.pets
                    delegate: Model {
                        required property string modelData
                        required property int index
                        readonly property string petId: modelData
                        readonly property bool hovered: root.stage.hoveredPet === petId
                        readonly property vector3d offset: root.stage.petOffset(index, root.stage.pets.length,
                                                                                root.time, root.stage.emphasisLevel)
                        source: "#Cube"
                        pickable: true
                        position: offset.times(root.radius)
                        scale: Qt.vector3d(1, 1, 1).times(root.radius * (0.2 + 0.06 * root.stage.emphasisLevel)
                                                          * (hovered ? 1.25 : 1) / 100)
                        eulerRotation: Qt.vector3d(root.time * 23 + index * 41, root.time * 31 + index * 17, index * 13)
                        materials: PrincipledMaterial {
                            baseColor: hovered ? Qt.lighter(root.secondary, 1.35) : root.secondary
                            metalness: 0.35
                            roughness: 0.28
                            emissiveFactor: Qt.vector3d(root.glow.r, root.glow.g, root.glow.b)
                                            .times(hovered ? 0.5 : 0.1 + 0.1 * root.stage.emphasisLevel)
                                            .plus(Qt.vector3d(root.secondary.r, root.secondary.g, root.secondary.b).times(0.22))
                        }
                    }
                }
            }
        }
    }
}
