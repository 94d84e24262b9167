import QtQuick 2.15
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import "../../Components/3D"

// A scene of axis crosses for one orientation and two vector values: the
// sensor-frame value turned by the orientation, the earth-frame value as is.
// Which crosses exist is read from the switches once, when the scene is complete.
Orientation3DFrame {
    id: view

    property quaternion quaternion: Qt.quaternion(1, 0, 0, 0)
    property vector3d sensorValues: Qt.vector3d(0, 0, 0)
    property vector3d earthValues: Qt.vector3d(0, 0, 0)
    property real valueScale: 5
    property bool showSensorCross: true
    property bool showEarthCross: true
    property bool showOrientationCross: false
    property bool showInverseCross: false
    // The crosses made at completion, by kind ("sensor", "earth", "orientation", "inverse").
    property var crossKinds: []

    readonly property quaternion inverse: Qt.quaternion(quaternion.scalar, -quaternion.x, -quaternion.y, -quaternion.z)

    Component.onCompleted: {
        var kinds = []
        if (showSensorCross)
            kinds.push("sensor")
        if (showEarthCross)
            kinds.push("earth")
        if (showOrientationCross)
            kinds.push("orientation")
        if (showInverseCross)
            kinds.push("inverse")
        crossKinds = kinds
    }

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
            viewCenter: Qt.vector3d(100, 0, 0)
            upVector: Qt.vector3d(0, 1, 0)
        },
        Entity {
            components: [DirectionalLight { color: "white"; intensity: 1; worldDirection: Qt.vector3d(0, -1, -1) }]
        },
        CoordinateDots {},
        Pebblo { objectName: "device"; rotation: view.quaternion; scale: 0.2 },
        NodeInstantiator {
            model: view.crossKinds
            delegate: Cross3d {
                readonly property string kind: modelData
                objectName: kind + "Cross"
                valueScale: view.valueScale
                translation: Qt.vector3d(kind === "sensor" ? 50 : kind === "earth" ? 100
                                                           : kind === "orientation" ? -50 : -100, 0, 0)
                rotation: kind === "earth" ? Qt.quaternion(1, 0, 0, 0)
                                           : kind === "inverse" ? view.inverse : view.quaternion
                xLength: kind === "sensor" ? view.sensorValues.x : kind === "earth" ? view.earthValues.x : 1
                yLength: kind === "sensor" ? view.sensorValues.y : kind === "earth" ? view.earthValues.y : 1
                zLength: kind === "sensor" ? view.sensorValues.z : kind === "earth" ? view.earthValues.z : 1
            }
        }
    ]
}
