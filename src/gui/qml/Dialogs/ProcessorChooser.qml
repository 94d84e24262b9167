import QtQuick 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem
import AppEnum 1.0
import ProcessorEnum 1.0

// "Available Processors": the processing stages this edition offers for the
// including page's measurement; a click queues them.
Dialog {
    id: dialog
    objectName: "processorChooser"

    readonly property var entries: {
        if (selectedApp === KorvanApp.NEMBA)
            return [{ name: qsTr("StrideLength"), ids: [Processors.KStrideLength] },
                    { name: qsTr("Goniometry"), ids: [Processors.KGonioMetry] },
                    { name: qsTr("Madgwick Quaternions"), ids: [Processors.KQuaternionProcessorMadgwick] },
                    { name: qsTr("Mahony Quaternions"), ids: [Processors.KQuaternionProcessorMahony] },
                    { name: qsTr("Accelerometer EarthReferenced"), ids: [Processors.KAccelerometerEarthReferenced] },
                    { name: qsTr("Magnetometer Compensation"), ids: [Processors.KMagnetoCompensationProcessor] }]
        if (selectedApp === KorvanApp.FELDO)
            return [{ name: qsTr("Deca Position"), ids: [Processors.KDecaProcessor] },
                    { name: qsTr("Deca Speed"), ids: [Processors.KDecaSpeed] },
                    { name: qsTr("Detect Sprints"), ids: [Processors.KSprintsDetection] },
                    { name: qsTr("Ball detection"), ids: [Processors.KFootball] }]
        return []
    }

    title: qsTr("Available Processors")
    width: Math.max(Units.dp(600), implicitWidth)

    function queue(ids) {
        for (var i = 0; i < ids.length; ++i)
            processorController.addProcessingToQueueQml(activeMeasurement.MeasurementIdString, "0", String(ids[i]), false)
        dialogIO.open()
    }

    ListView {
        id: list
        objectName: "processorList"
        width: parent.width
        // Every entry where the window has room for them, else a scrolling list that fits.
        height: Math.max(Units.dp(48), Math.min(contentHeight, (dialog.parent ? dialog.parent.height : Units.dp(600)) - Units.dp(220)))
        clip: true
        model: dialog.entries
        delegate: ListItem.Standard {
            objectName: "processorEntry" + index
            width: list.width
            text: modelData.name
            onClicked: dialog.queue(modelData.ids)
        }
        Scrollbar { flickableItem: list }
    }
}
