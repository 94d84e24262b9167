import QtQuick 2.15
import PlotterTypes 1.0
import PlottersEnum 1.0
import TrackEnum 1.0
import ProcessorEnum 1.0

// The plots a user can add to a plotter page. The page keeps the
// availability flags up to date for its measurement and device.
ListModel {
    id: model

    function tracks(ids) {
        return ids.map(function (id) { return { TrackId: id } })
    }

    function refreshFlags(measurement, serial) {
        for (var i = 0; i < count; ++i) {
            var entry = get(i)
            var available = true
            for (var a = 0; a < entry.inputTracks.count; ++a) {
                var id = entry.inputTracks.get(a).TrackId
                var exists = measurement.hasDeviceTrack(serial, id)
                console.log("Track " + id + " exists for device " + serial + " : " + exists)
                available = available && exists
            }
            var processed = true
            for (var o = 0; o < entry.outputTracks.count; ++o)
                processed = processed && measurement.hasDeviceTrack(serial, entry.outputTracks.get(o).TrackId)
            setProperty(i, "allNeeedTracksAvailable", available)
            setProperty(i, "processed", processed)
            setProperty(i, "showInSelection", available && !entry.inUse)
        }
    }

    function setInUse(plotId, inUse) {
        for (var i = 1; i < count; ++i) {
            if (get(i).plotId !== plotId)
                continue
            setProperty(i, "inUse", inUse)
            setProperty(i, "showInSelection", get(i).allNeeedTracksAvailable && !inUse)
        }
    }

    function listOf(sub, role) {
        var out = []
        for (var i = 0; i < sub.count; ++i)
            out.push(role ? sub.get(i)[role] : sub.get(i))
        return out
    }

    // A plot entry (plain object) for the catalogue entry of plotId, shown for
    // deviceSerials[selectedDevice]; null when the catalogue has no such plot.
    function entryFor(plotId, deviceSerials, selectedDevice, deviceLabel) {
        for (var i = 1; i < count; ++i) {
            var e = get(i)
            if (e.plotId !== plotId)
                continue
            return { name: e.name, deviceSerials: deviceSerials, selectedDevice: selectedDevice,
                     deviceLabel: deviceLabel || "", plotId: e.plotId, plotterType: e.plotterType,
                     processorIds: listOf(e.processorIds).map(function (p) { return { ProcessorId: p.ProcessorId } }),
                     outputTracks: listOf(e.outputTracks).map(function (t) { return { TrackId: t.TrackId } }),
                     qmlFileName: e.qmlFileName }
        }
        return null
    }

    // Entries the chooser may offer now.
    function selectable() {
        var result = []
        for (var i = 0; i < count; ++i)
            if (get(i).showInSelection)
                result.push(get(i))
        return result
    }

    Component.onCompleted: {
        var raw6 = [TrackIDs.MPU9250_ACC_X_RAW, TrackIDs.MPU9250_ACC_Y_RAW, TrackIDs.MPU9250_ACC_Z_RAW,
                    TrackIDs.MPU9250_GYR_X_RAW, TrackIDs.MPU9250_GYR_Y_RAW, TrackIDs.MPU9250_GYR_Z_RAW]
        var magRaw = [TrackIDs.MPU9250_MAG_X_RAW, TrackIDs.MPU9250_MAG_Y_RAW, TrackIDs.MPU9250_MAG_Z_RAW]
        var magComp = [TrackIDs.MAG_X_COMP, TrackIDs.MAG_Y_COMP, TrackIDs.MAG_Z_COMP]
        var earth = [TrackIDs.ACC_X_EARTH_REF, TrackIDs.ACC_Y_EARTH_REF, TrackIDs.ACC_Z_EARTH_REF]
        var line = PlotterTypes.KLineSeriesType
        var scene = PlotterTypes.K3DScene
        var entries = [
            ["Template", -1, "", 0, [], [], []],
            ["VideoPlotter", AvailablePlotters.KVideoPlotter, "VideoPlotter.qml", PlotterTypes.KVideoPlotterType,
             [], [], []],
            ["GonioMetry Line Series ", AvailablePlotters.KGonioLineSeries, "GoniometryLineSeries.qml", line,
             [TrackIDs.DSP_GONIO_YAW, TrackIDs.DSP_GONIO_PITCH, TrackIDs.DSP_GONIO_ROLL], [], []],
            ["Absolute Angles Line Series ", AvailablePlotters.KAbsoluteAngleLineSeries,
             "AbsoluteAngleLineSeries.qml", line, [TrackIDs.DSP_GONIO_X, TrackIDs.DSP_GONIO_Y], [], []],
            ["Ground Contact ", AvailablePlotters.KStrideLength, "GroundContactTimes.qml", line,
             [TrackIDs.DSP_GROUND_CONTACT_TOE_OFF, TrackIDs.DSP_GROUND_CONTACT_IMPACT], [], []],
            ["Accelerometer Line Series ", AvailablePlotters.KxyzAccLineSeries, "AccelerometerLineSeries.qml", line,
             raw6.slice(0, 3), [], []],
            ["Gyroscope Line Series ", AvailablePlotters.KxyzGyrLineSeries, "GyroLineSeries.qml", line,
             raw6.slice(3, 6), [], []],
            ["Magnetometer Line Series ", AvailablePlotters.KxyzMagLineSeries, "MagnetometerLineSeries.qml", line,
             magRaw, magComp, [Processors.KMagnetoCompensationProcessor]],
            ["Air Pressure Line Series ", AvailablePlotters.KAirPressureSeries, "AirPressureLineSeries.qml", line,
             [TrackIDs.MS5637_PRESS, TrackIDs.MS5637_ASL], [], []],
            ["Temperature Line Series ", AvailablePlotters.KTemperature, "TemperatureLineSeries.qml", line,
             [TrackIDs.MS5637_TEMP], [], []],
            ["Accelerometer Earth Reference Line Series ", AvailablePlotters.KxyzAccLineSeriesEarthRef,
             "AccelerometerLineSeriesEarthReferenced.qml", line, earth, [], []],
            ["Orientation 3D Madgwick", AvailablePlotters.KOrientationDSPMadgwick, "OrientationPebbloPlot3D.qml",
             scene, raw6, [TrackIDs.DSP_QUAT_MADGWICK], [Processors.KQuaternionProcessorMadgwick]],
            ["Orientation 3D Mahony", AvailablePlotters.KOrientationDSPMahony, "OrientationPebbloPlot3D.qml",
             scene, raw6, [TrackIDs.DSP_QUAT_MAHONY], [Processors.KQuaternionProcessorMahony]],
            ["Orientation 3D 6Axis DMP", AvailablePlotters.KorientationPebbl6axis, "OrientationPebbloPlot3D.qml",
             scene, [TrackIDs.MPU9250_FUS_Q_DMP], [], []],
            ["Orientation 3D MAD", AvailablePlotters.KorientationPebbl_MPU_MAD, "OrientationPebbloPlot3D.qml",
             scene, [TrackIDs.MPU9250_FUS_MAD], [], []],
            ["Orientation 3D MAH", AvailablePlotters.KorientationPebbl_MPU_MAH, "OrientationPebbloPlot3D.qml",
             scene, [TrackIDs.MPU9250_FUS_MAH], [], []],
            ["Orientation 3D 9Axis MPL", AvailablePlotters.KorientationPebbl9axis, "OrientationPebbloPlot3D.qml",
             scene, [TrackIDs.MPU9250_FUS_Q_FUS], [], []],
            ["Magnetometer Calibration", AvailablePlotters.KxyzMagScatter3D, "MagnetoCalibration.qml",
             PlotterTypes.KScatter3DType, magRaw, magComp, [Processors.KMagnetoCompensationProcessor]],
            ["Acceleration Earth referenced 3D ", AvailablePlotters.KaccXYZrotationEarthReference,
             "AccelerationEarthReferenced3D.qml", scene, earth, [], []],
            ["OrientationProjection", AvailablePlotters.KOrientationProjection, "OrientationProjection.qml", scene,
             [TrackIDs.MPU9250_FUS_Q_DMP], [], []]
        ]
        var icons = {}
        icons[PlotterTypes.KLineSeriesType] = "action/timeline"
        icons[PlotterTypes.K3DScene] = "action/3d_rotation"
        icons[PlotterTypes.KVideoPlotterType] = "av/videocam"
        for (var i = 0; i < entries.length; ++i) {
            var e = entries[i]
            var type = e[3] === 0 ? PlotterTypes.KLineSeriesType : e[3]
            append({ name: i === 0 ? e[0] : qsTr(e[0]), plotId: e[1], qmlFileName: e[2], plotterType: type,
                     inputTracks: tracks(e[4]), outputTracks: tracks(e[5]),
                     processorIds: e[6].map(function (p) { return { ProcessorId: p } }),
                     allNeeedTracksAvailable: false, processed: false, inUse: i === 0, showInSelection: false,
                     iconName: icons[type] !== undefined ? icons[type] : "editor/multiline_chart",
                     deviceSerials: [] })
        }
    }
}
