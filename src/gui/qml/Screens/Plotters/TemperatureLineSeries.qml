import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Temperature Line series for device ") + (modelEntry ? modelEntry.deviceLabel : "")
    yTitle: qsTr("Temperature [°C]")
    seriesSpecs: [
        { name: qsTr("Temp."), track: TrackIDs.MS5637_TEMP }
    ]
}
