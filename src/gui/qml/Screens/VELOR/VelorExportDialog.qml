import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Export Measurement": range, report kinds and kits of the export.
Dialog {
    id: dialog
    objectName: "exportDialog"

    property var activeMeasurement: null
    // Empty while the handles span the whole measurement: the export then shows what is stored.
    readonly property var exportRange: activeMeasurement
                                       ? measurementController.exportRangeOf(activeMeasurement, rangeSelector.from,
                                                                             rangeSelector.to)
                                       : []
    readonly property var settingKeys: ["VELOR/export64HzRawData", "VELOR/export2sRawData", "VELOR/export60sData",
        "VELOR/exportDailyReport", "VELOR/exportCombinedDailyReport"]

    title: qsTr("Export Measurement")
    width: Units.dp(500)
    property string message

    property bool keepChoices: false

    onAboutToShow: {
        if (keepChoices) {
            keepChoices = false
            return
        }
        message = ""
        for (var i = 0; i < boxes.count; ++i)
            boxes.itemAt(i).checked = String(helper.getSetting(settingKeys[i])) === "true"
        if (activeMeasurement)
            rangeSelector.setHandles(0, activeMeasurement.MaxSample)
        kits.selectAll()
    }

    // Without a kit nothing is exported and the dialog stays open with the reason.
    onAccepted: {
        if (kits.selectedKitIDs.length === 0) {
            console.log("no kit selected!")
            keepChoices = true
            open()
            message = qsTr("Please select at least one kit to export.")
            return
        }
        // One write of the settings file for all choices: each write waits for the disk.
        var choices = {}
        for (var i = 0; i < boxes.count; ++i)
            choices[settingKeys[i]] = boxes.itemAt(i).checked ? "true" : "false"
        helper.setSettings(choices)
        dialogIO.title = qsTr("Exporting")
        dialogIO.open()
        notificationHub.progressIO.connect(exportEnded)
        measurementController.exportMeasurement(activeMeasurement, kits.selectedKitIDs, [], exportRange)
    }

    // The end of the export stays on the screen until the user has read where the files went.
    function exportEnded(text, progress) {
        if (progress !== 1 && progress !== -1)
            return
        notificationHub.progressIO.disconnect(exportEnded)
        exportFinished.text = text
        exportFinished.open()
    }
    Component.onDestruction: notificationHub.progressIO.disconnect(exportEnded)

    Dialog {
        id: exportFinished
        objectName: "exportFinishedDialog"
        title: qsTr("Export Measurement")
        width: Math.min(Units.dp(600), parent ? parent.width - Units.dp(32) : Units.dp(600))
        negativeButton.visible: false
        positiveButtonText: qsTr("Ok")
    }

    Label { text: qsTr("Exported range"); color: Theme.accentColor; font.pixelSize: 16 }
    RangeSelector {
        id: rangeSelector
        width: parent.width
        measurement: dialog.activeMeasurement
    }
    Label { text: qsTr("Exported files"); color: Theme.accentColor; font.pixelSize: 16 }
    Repeater {
        id: boxes
        model: [qsTr("Raw Data (64Hz)"), qsTr("Processed Data (2s)"), qsTr("Processed Data (60s)"),
            qsTr("Daily Reports"), qsTr("Daily Report Combined")]
        CheckBox {
            text: modelData
            visible: index > 0 || mainWindow.expertMode
        }
    }
    Label { text: qsTr("Exported kits"); color: Theme.accentColor; font.pixelSize: 16 }
    KitSelector { id: kits; objectName: "exportKitSelector"; width: parent.width }
    Label {
        objectName: "exportMessage"
        visible: dialog.message !== ""
        text: dialog.message
        color: "red"
    }
}
