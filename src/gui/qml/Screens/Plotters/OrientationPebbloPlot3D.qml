import QtQuick 2.15
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import PlottersEnum 1.0
import TrackEnum 1.0
import "../../Components/3D"

// A device's orientation: the device model turned by the quaternion sample
// at the page's position, with its pitch, roll and yaw written beside it.
Orientation3DFrame {
    id: view

    readonly property int plotId: modelEntry ? modelEntry.plotId : AvailablePlotters.KorientationPebbl6axis
    readonly property var trackByPlot: {
        var map = {}
        map[AvailablePlotters.KorientationPebbl6axis] = TrackIDs.MPU9250_FUS_Q_DMP
        map[AvailablePlotters.KOrientationDSPMadgwick] = TrackIDs.DSP_QUAT_MADGWICK
        map[AvailablePlotters.KOrientationDSPMahony] = TrackIDs.DSP_QUAT_MAHONY
        map[AvailablePlotters.KorientationPebbl9axis] = TrackIDs.MPU9250_FUS_Q_FUS
        map[AvailablePlotters.KorientationPebbl_MPU_MAD] = TrackIDs.MPU9250_FUS_MAD
        map[AvailablePlotters.KorientationPebbl_MPU_MAH] = TrackIDs.MPU9250_FUS_MAH
        return map
    }
    readonly property int quaternionTrack: trackByPlot[plotId] !== undefined ? trackByPlot[plotId]
                                                                              : TrackIDs.MPU9250_FUS_Q_DMP
    readonly property string titlePrefix: {
        switch (plotId) {
        case AvailablePlotters.KorientationPebbl6axis: return qsTr("Orientation (DMP) 6-axis for device ")
        case AvailablePlotters.KOrientationDSPMadgwick: return qsTr("Orientation Madgwick for device ")
        case AvailablePlotters.KOrientationDSPMahony: return qsTr("Orientation Mahony for device ")
        case AvailablePlotters.KorientationPebbl9axis: return qsTr("Orientation 9-axis for device ")
        default: return ""
        }
    }
    property quaternion quaternion: Qt.quaternion(1, 0, 0, 0)
    property real pitch: 0
    property real roll: 0
    property real yaw: 0
    // The sample number last shown (after clamping to the recording).
    property int shownSample: -1

    title: titlePrefix === "" ? "" : titlePrefix + (modelEntry ? modelEntry.deviceLabel : "")

    onSampleNumberChanged: showSample()
    onMeasurementObjectChanged: showSample()
    onDeviceSerialChanged: showSample()

    function showSample() {
        if (!measurementObject || deviceSerial === "")
            return
        var last = measurementObject.getMaxSample(quaternionTrack)
        var number = Math.max(0, Math.min(sampleNumber, last))
        var v = measurementObject.getVectorSampleQML(deviceSerial, quaternionTrack, number)
        if (v.length < 4)
            return
        shownSample = number
        quaternion = Qt.quaternion(v[0], v[1], v[2], v[3])
        var euler = helper.getEulerFromQuaternion(quaternion)
        pitch = euler.x
        roll = euler.y
        yaw = euler.z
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
            position: Qt.vector3d(0, 200, 5)
            viewCenter: Qt.vector3d(0, 0, 0)
            upVector: Qt.vector3d(0, 1, 0)
        },
        ColourMaterial { id: whiteMaterial; base: Qt.rgba(1, 1, 1, 1) },
        Entity {
            components: [DirectionalLight { color: "white"; intensity: 0.4; worldDirection: Qt.vector3d(0, -1, 0) }]
        },
        Pebblo {
            objectName: "device"
            rotation: view.quaternion
            scale: 1
            showNormalDots: true
        },
        Text3D { x: -40; y: 20; z: -20; text: qsTr("pitch") + " " + view.pitch.toFixed(2) },
        Text3D { x: -40; y: 20; z: -10; text: qsTr("roll") + " " + view.roll.toFixed(2) },
        Text3D { x: -40; y: 20; z: 0; text: qsTr("yaw") + " " + view.yaw.toFixed(2) }
    ]
}
