import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Gyroscope Line series for device ") + (modelEntry ? modelEntry.deviceLabel : "")
    yTitle: qsTr("Rotation [°/s]")
    seriesSpecs: [
        { name: qsTr("Gyr. X"), track: TrackIDs.MPU9250_GYR_X_RAW },
        { name: qsTr("Gyr. Y"), track: TrackIDs.MPU9250_GYR_Y_RAW },
        { name: qsTr("Gyr. Z"), track: TrackIDs.MPU9250_GYR_Z_RAW },
        { name: qsTr("Gyr. X MPL"), track: TrackIDs.MPU9250_GYR_X_MPL },
        { name: qsTr("Gyr. Y MPL"), track: TrackIDs.MPU9250_GYR_Y_MPL },
        { name: qsTr("Gyr. Z MPL"), track: TrackIDs.MPU9250_GYR_Z_MPL }
    ]
}
