import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Goniometry Line series")
    yTitle: qsTr("Angle [g]")
    seriesSpecs: [
        { name: qsTr("Foot/Shin"), track: TrackIDs.DSP_GONIO_PITCH },
        { name: qsTr("Shin/Upper leg"), track: TrackIDs.DSP_GONIO_YAW },
        { name: qsTr("Shin/Upper leg"), track: TrackIDs.DSP_GONIO_ROLL }
    ]
}
