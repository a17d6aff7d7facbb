import QtQuick
import QtQuick3D

// The stage in 3D: the agent's glowing core inside a glass shell with two orbits of light, and
// one lit cube per package floating around it. The frame covers the stage's scene area of the
// window at `resolution` drawn pixels per window pixel. Scene units are drawn pixels on the
// plane of the core, so the core lands exactly on the stage's core area.
//
// `scene` holds what the page's stage says, set anew for each frame: windowWidth, windowHeight,
// sceneX, sceneY, sceneWidth, sceneHeight, coreX, coreY, coreSize, cameraDistance, resolution,
// power, time, turn, emphasis, primary, secondary, glow (colour texts) and the cubes as parallel
// lists petX, petY, petZ (offsets in core radii) and petHovered.
Item {
    id: root
    required property QtObject scene

    readonly property real resolution: Math.max(0.1, scene.resolution || 1)
    readonly property real windowWidth: scene.windowWidth || 1
    readonly property real windowHeight: scene.windowHeight || 1
    readonly property rect place: Qt.rect(scene.sceneX || 0, scene.sceneY || 0, scene.sceneWidth || 1, scene.sceneHeight || 1)
    readonly property real cameraDistance: scene.cameraDistance || 1
    readonly property real radius: (scene.coreSize || 0) / 2
    readonly property real power: scene.power === undefined ? 1 : scene.power
    readonly property real time: scene.time || 0
    readonly property real emphasis: scene.emphasis || 0
    readonly property color primary: scene.primary || "#8b7cff"
    readonly property color secondary: scene.secondary || "#4f8dff"
    readonly property color glow: scene.glow || "#b7a6ff"
    readonly property var petX: scene.petX || []
    readonly property var petY: scene.petY || []
    readonly property var petZ: scene.petZ || []
    readonly property var petHovered: scene.petHovered || []

    View3D {
        anchors.fill: parent
        camera: camera

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Transparent
            // No multisampling: it multiplies a software renderer's work for a few softer edges.
            antialiasingMode: SceneEnvironment.NoAA
        }

        // Scene units are drawn pixels; x and y are measured from the middle of the window.
        PerspectiveCamera {
            id: camera
            readonly property real distance: root.cameraDistance * root.resolution
            x: (root.place.x + root.place.width / 2 - root.windowWidth / 2) * root.resolution
            y: (root.windowHeight / 2 - root.place.y - root.place.height / 2) * root.resolution
            z: distance
            // Exactly the place's height on the core's plane: one scene unit per drawn pixel.
            fieldOfView: 2 * Math.atan(root.place.height / Math.max(1, 2 * root.cameraDistance)) * 180 / Math.PI
            clipNear: 10
            clipFar: distance * 4
        }

        Node {
            scale: Qt.vector3d(root.resolution, root.resolution, root.resolution)

            // One light and the core's own: the secondary colour comes in through the ambient.
            DirectionalLight {
                eulerRotation: Qt.vector3d(-32, -28, 0)
                brightness: 0.9
                ambientColor: Qt.rgba(0.06 + 0.08 * root.secondary.r, 0.06 + 0.08 * root.secondary.g,
                                      0.08 + 0.08 * root.secondary.b, 1)
            }

            Node {
                x: (root.scene.coreX || 0) + root.radius - root.windowWidth / 2
                y: root.windowHeight / 2 - ((root.scene.coreY || 0) + root.radius)
                eulerRotation.y: (root.scene.turn || 0) * 57.2958

                // The core lights its own cubes.
                PointLight {
                    color: root.glow
                    brightness: 1.6 * root.power
                    constantFade: 1
                    linearFade: 0
                    quadraticFade: 0
                }

                Model {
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
                    model: root.petX.length
                    delegate: Model {
                        required property int index
                        readonly property bool hovered: !!root.petHovered[index]
                        source: "#Cube"
                        position: Qt.vector3d(root.petX[index] || 0, root.petY[index] || 0, root.petZ[index] || 0).times(root.radius)
                        scale: Qt.vector3d(1, 1, 1).times(root.radius * (0.2 + 0.06 * root.emphasis) * (hovered ? 1.25 : 1) / 100)
                        eulerRotation: Qt.vector3d(root.time * 23 + index * 41, root.time * 31 + index * 17, index * 13)
                        materials: PrincipledMaterial {
                            baseColor: hovered ? Qt.lighter(root.secondary, 1.35) : root.secondary
                            metalness: 0.35
                            roughness: 0.28
                            emissiveFactor: Qt.vector3d(root.glow.r, root.glow.g, root.glow.b)
                                            .times(hovered ? 0.5 : 0.1 + 0.1 * root.emphasis)
                                            .plus(Qt.vector3d(root.secondary.r, root.secondary.g, root.secondary.b).times(0.22))
                        }
                    }
                }
            }
        }
    }
}
