import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Magnetometer Line series for device ") + (modelEntry ? modelEntry.deviceLabel : "")
    yTitle: qsTr("Magnetic Field [uT]")
    seriesSpecs: [
        { name: qsTr("Mag. Field X raw"), track: TrackIDs.MPU9250_MAG_X_RAW },
        { name: qsTr("Mag. Field Y raw"), track: TrackIDs.MPU9250_MAG_Y_RAW },
        { name: qsTr("Mag. Field Z raw"), track: TrackIDs.MPU9250_MAG_Z_RAW },
        { name: qsTr("Mag. Field X MPL"), track: TrackIDs.MPU9250_MAG_X_MPL },
        { name: qsTr("Mag. Field Y MPL"), track: TrackIDs.MPU9250_MAG_Y_MPL },
        { name: qsTr("Mag. Field Z MPL"), track: TrackIDs.MPU9250_MAG_Z_MPL },
        { name: qsTr("Mag. Field X comp."), track: TrackIDs.MAG_X_COMP },
        { name: qsTr("Mag. Field Y comp."), track: TrackIDs.MAG_Y_COMP },
        { name: qsTr("Mag. Field Z comp."), track: TrackIDs.MAG_Z_COMP },
        { name: qsTr("Mag. Field Magnitude raw"), track: TrackIDs.DSP_VEC_MAG_MAGNETOMETER },
        { name: qsTr("Mag. Field Magnitude comp"), track: TrackIDs.DSP_VEC_MAG_COMP_MAGNETOMETER }
    ]
}
