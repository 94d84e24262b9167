import QtQuick 2.15
import TrackEnum 1.0

SeriesLinePlot {
    title: qsTr("Acceleration earth referenced for device ") + (modelEntry ? modelEntry.deviceLabel : "")
    yTitle: qsTr("Acceleration [g]")
    seriesSpecs: [
        { name: qsTr("Acc. X"), track: TrackIDs.ACC_X_EARTH_REF },
        { name: qsTr("Acc. Y"), track: TrackIDs.ACC_Y_EARTH_REF },
        { name: qsTr("Acc. Z"), track: TrackIDs.ACC_Z_EARTH_REF },
        { name: qsTr("ToeOff"), track: TrackIDs.DSP_GROUND_CONTACT_TOE_OFF },
        { name: qsTr("Impact"), track: TrackIDs.DSP_GROUND_CONTACT_IMPACT }
    ]
}
