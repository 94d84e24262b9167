import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Absolute Angles Line series")
    yTitle: qsTr("Angle [°]")
    seriesSpecs: [
        { name: qsTr("Angle X"), track: TrackIDs.DSP_GONIO_X },
        { name: qsTr("Angle Y"), track: TrackIDs.DSP_GONIO_Y }
    ]
}
