import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    showTitle: false
    yTitle: qsTr("Acceleration [g]")
    seriesSpecs: [
        { name: "Acc. X", track: TrackIDs.MPU9250_ACC_X_RAW },
        { name: "Acc. Y", track: TrackIDs.MPU9250_ACC_Y_RAW },
        { name: "Acc. Z", track: TrackIDs.MPU9250_ACC_Z_RAW },
        { name: "Acc. X MPL", track: TrackIDs.MPU9250_ACC_X_MPL },
        { name: "Acc. Y MPL", track: TrackIDs.MPU9250_ACC_Y_MPL },
        { name: "Acc. Z MPL", track: TrackIDs.MPU9250_ACC_Z_MPL }
    ]
}
