import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// A sample range of a measurement: a two-handled slider tied to a "from" and
// a "to" date-and-time field, with the duration between them.
Column {
    id: range

    property var measurement: null
    property real from: 0
    property real to: 0

    spacing: Units.dp(4)

    function setHandles(sampleFrom, sampleTo) {
        if (sampleTo < sampleFrom)
            return
        from = sampleFrom
        to = sampleTo
        fromField.setDateTime(measurement.getSampleDateTime(sampleFrom))
        toField.setDateTime(measurement.getSampleDateTime(sampleTo))
        // Twice each, so that handles that pass each other both land.
        slider.first.value = sampleFrom
        slider.second.value = sampleTo
        slider.first.value = sampleFrom
        slider.second.value = sampleTo
    }

    Controls.RangeSlider {
        id: slider
        objectName: "rangeSlider"
        width: parent.width
        from: 0
        to: range.measurement ? range.measurement.MaxSample : 0
        stepSize: 1
        first.onMoved: range.setHandles(first.value, second.value)
        second.onMoved: range.setHandles(first.value, second.value)
    }
    RowLayout {
        width: parent.width
        DateTimeField {
            id: fromField
            objectName: "fromField"
            rangeFrom: range.measurement ? range.measurement.StartTime : new Date()
            rangeTo: range.measurement ? range.measurement.StopTime : new Date()
            onNewDateTime: range.setHandles(range.measurement.getSampleNumberFromTime(dateTime),
                                            range.measurement.getSampleNumberFromTime(toField.dateTime))
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Duration:\n") + commonScripts.secsToHMString((range.to - range.from) / 64, 2)
        }
        DateTimeField {
            id: toField
            objectName: "toField"
            rangeFrom: range.measurement ? range.measurement.StartTime : new Date()
            rangeTo: range.measurement ? range.measurement.StopTime : new Date()
            onNewDateTime: range.setHandles(range.measurement.getSampleNumberFromTime(fromField.dateTime),
                                            range.measurement.getSampleNumberFromTime(dateTime))
        }
    }
}
