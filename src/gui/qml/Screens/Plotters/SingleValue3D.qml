import QtQuick 2.15
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import "../../Components/3D"

// A scene with one red value dot around a white centre dot.
Orientation3DFrame {
    id: view

    property vector3d value: Qt.vector3d(0, 0, 0)

    camera: sceneCamera

    scene: [
        Camera {
            id: sceneCamera
            projectionType: CameraLens.PerspectiveProjection
            fieldOfView: 45
            aspectRatio: 16 / 9
            nearPlane: 0.01
            farPlane: 10000
            position: Qt.vector3d(100, 50, 100)
            viewCenter: Qt.vector3d(0, 0, 0)
            upVector: Qt.vector3d(0, 1, 0)
        },
        Entity {
            components: [DirectionalLight { color: "white"; intensity: 1; worldDirection: Qt.vector3d(0, -1, -1) }]
        },
        Single3DvalueDot { objectName: "centreDot"; radius: 2 },
        Single3DvalueDot {
            id: valueDot
            objectName: "valueDot"
            radius: 2
            material: valueDot.red
            x: view.value.x
            y: view.value.y
            z: view.value.z
        }
    ]
}
