import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    showTitle: false
    yTitle: qsTr("Acceleration [g]")
    seriesSpecs: [
        { name: qsTr("Acc. X"), track: TrackIDs.MPU9250_ACC_X_RAW },
        { name: qsTr("Acc. Y"), track: TrackIDs.MPU9250_ACC_Y_RAW },
        { name: qsTr("Acc. Z"), track: TrackIDs.MPU9250_ACC_Z_RAW },
        { name: qsTr("Acc. X MPL"), track: TrackIDs.MPU9250_ACC_X_MPL },
        { name: qsTr("Acc. Y MPL"), track: TrackIDs.MPU9250_ACC_Y_MPL },
        { name: qsTr("Acc. Z MPL"), track: TrackIDs.MPU9250_ACC_Z_MPL }
    ]
}
