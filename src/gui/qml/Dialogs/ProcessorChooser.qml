import QtQuick 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem

// "Available Processors": the processing stages the including page offers for
// its measurement; a click queues them.
Dialog {
    id: dialog
    objectName: "processorChooser"

    // What the including screen offers, as [{ name, ids }]: a click queues the processors of ids.
    property var entries: []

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
