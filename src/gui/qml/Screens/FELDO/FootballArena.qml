import QtQuick 2.15
import QtQuick.Scene3D 2.14
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Input 2.12
import Qt3D.Extras 2.12

// The place in 3-D: the pitch of the place's size with its lines, and one
// ball per player at the player's last position (x along the width, y into
// the depth, the height above the pitch). The mouse turns and zooms the view.
Item {
    id: arena
    objectName: "footballArena"

    property real placeWidth: 105
    property real placeHeight: 68
    // The players of the measurement (a player positions model), or null.
    property var positions: null
    readonly property real span: Math.max(placeWidth, placeHeight, 1)
    readonly property real lineWidth: Math.max(span / 200, 0.1)

    Scene3D {
        objectName: "arenaScene"
        anchors.fill: parent
        aspects: ["input", "logic"]
        cameraAspectRatioMode: Scene3D.AutomaticAspectRatio

        Entity {
            Camera {
                id: camera
                projectionType: CameraLens.PerspectiveProjection
                fieldOfView: 45
                nearPlane: 0.5
                farPlane: arena.span * 10
                position: Qt.vector3d(arena.placeWidth / 2, arena.span * 0.7, arena.placeHeight / 2 + arena.span)
                viewCenter: Qt.vector3d(arena.placeWidth / 2, 0, arena.placeHeight / 2)
                upVector: Qt.vector3d(0, 1, 0)
            }
            OrbitCameraController { camera: camera }

            components: [
                RenderSettings {
                    activeFrameGraph: ForwardRenderer {
                        camera: camera
                        clearColor: "#dfe8f0"
                    }
                },
                InputSettings {}
            ]

            // The pitch, its corner at the origin.
            Entity {
                components: [
                    PlaneMesh { width: arena.placeWidth; height: arena.placeHeight },
                    PhongMaterial { ambient: "#2e7d32"; diffuse: "#388e3c"; specular: "black" },
                    Transform { translation: Qt.vector3d(arena.placeWidth / 2, 0, arena.placeHeight / 2) }
                ]
            }

            // Touch lines, goal lines and the halfway line.
            NodeInstantiator {
                model: [
                    { x: arena.placeWidth / 2, z: 0, w: arena.placeWidth, d: arena.lineWidth },
                    { x: arena.placeWidth / 2, z: arena.placeHeight, w: arena.placeWidth, d: arena.lineWidth },
                    { x: 0, z: arena.placeHeight / 2, w: arena.lineWidth, d: arena.placeHeight },
                    { x: arena.placeWidth, z: arena.placeHeight / 2, w: arena.lineWidth, d: arena.placeHeight },
                    { x: arena.placeWidth / 2, z: arena.placeHeight / 2, w: arena.lineWidth, d: arena.placeHeight }
                ]
                delegate: Entity {
                    components: [
                        CuboidMesh { xExtent: modelData.w; yExtent: 0.02; zExtent: modelData.d },
                        PhongMaterial { ambient: "white"; diffuse: "white" },
                        Transform { translation: Qt.vector3d(modelData.x, 0.01, modelData.z) }
                    ]
                }
            }

            NodeInstantiator {
                model: arena.positions
                delegate: Entity {
                    components: [
                        SphereMesh { radius: Math.max(arena.span / 100, 0.4) },
                        PhongMaterial { ambient: "#0d47a1"; diffuse: "blue" },
                        Transform {
                            translation: Qt.vector3d(model.PositionX, Math.max(model.PositionZ, 0) + Math.max(arena.span / 100, 0.4),
                                                     model.PositionY)
                        }
                    ]
                }
            }
        }
    }
}
