import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Air Pressure Line series for device ") + (modelEntry ? modelEntry.deviceLabel : "")
    yTitle: qsTr("[mbar] / [m]")
    seriesSpecs: [
        { name: qsTr("Air Pres."), track: TrackIDs.MS5637_PRESS },
        { name: qsTr("ASL"), track: TrackIDs.MS5637_ASL }
    ]
}
