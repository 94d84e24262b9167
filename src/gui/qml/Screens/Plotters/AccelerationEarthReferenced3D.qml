import QtQuick 2.15
import TrackEnum 1.0

// Acceleration at the page's position, in the sensor frame (turned by the
// orientation) and in the earth frame, as two axis crosses.
OrientationPlot3 {
    id: view

    title: qsTr("Accelerometer earth referenced")
    valueScale: 5

    onSampleNumberChanged: showSample()
    onMeasurementObjectChanged: showSample()
    onDeviceSerialChanged: showSample()

    function scalar(track, number) {
        return measurementObject.getScalarSampleQML(deviceSerial, track, number)
    }

    function showSample() {
        if (!measurementObject || deviceSerial === "")
            return
        var number = Math.max(0, sampleNumber)
        var q = measurementObject.getVectorSampleQML(deviceSerial, TrackIDs.DSP_QUAT_MADGWICK, number)
        if (q.length >= 4)
            quaternion = Qt.quaternion(q[0], q[1], q[2], q[3])
        sensorValues = Qt.vector3d(scalar(TrackIDs.MPU9250_ACC_X_RAW, number), scalar(TrackIDs.MPU9250_ACC_Y_RAW, number),
                                   scalar(TrackIDs.MPU9250_ACC_Z_RAW, number))
        earthValues = Qt.vector3d(scalar(TrackIDs.ACC_X_EARTH_REF, number), scalar(TrackIDs.ACC_Y_EARTH_REF, number),
                                  scalar(TrackIDs.ACC_Z_EARTH_REF, number))
    }
}
