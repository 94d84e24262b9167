import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import ExportChoicesType 1.0
import "../"

// "Export Measurement": the CSV export of one measurement with the choice of its tracks and
// devices (where the caller offers them) and of the file layout, kept in the settings.
Dialog {
    id: dialog
    objectName: "exportMeasurementDialog"

    property var measurementObj: null
    property string kitID: ""
    property bool devicesSelectable: true
    property bool tracksSelectable: true
    readonly property var devicesToExport: choices.devicesToExport
    readonly property var tracksToExport: choices.tracksToExport

    title: qsTr("Export Measurement")
    positiveButtonText: qsTr("Export")
    dismissOnTap: false
    width: Math.min(Units.dp(480), mainWindow.width - Units.dp(32))
    // The library's positive button closes the dialog: without a file kind it opens again as it was.
    property bool reopening: false

    ExportChoices {
        id: choices
        measurement: dialog.measurementObj
    }

    onAboutToShow: {
        if (reopening) {
            reopening = false
            return
        }
        choices.refresh()
        choices.loadOptions()
    }

    onAccepted: {
        if (!choices.canExport) {
            reopening = true
            open()
            snackbar.open(qsTr("Please select at least one file to export!"))
            return
        }
        dialogIO.showActions = false
        dialogIO.title = qsTr("Exporting")
        dialogIO.taskProgressContent = ""
        dialogIO.open()
        choices.storeOptions()
        measurementController.exportMeasurement(measurementObj, choices.devicesToExport, choices.tracksToExport, [])
    }

    // Every box follows the choices (a click re-binds it after the style toggled it), so "All",
    // "None" and the stored options show at once.
    Controls.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(content.implicitHeight, mainWindow.height - Units.dp(260))
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: content
            width: scroll.availableWidth
            spacing: Units.dp(4)

            MenuCollapser {
                objectName: "exportTracksSection"
                title: qsTr("Exported Tracks")
                visible: dialog.tracksSelectable
                expanded: false
                Layout.fillWidth: true
                Column {
                    width: parent.width
                    Row {
                        Button { objectName: "exportTracksAll"; text: qsTr("All"); flat: true; onClicked: choices.chooseAllTracks(true) }
                        Button { objectName: "exportTracksNone"; text: qsTr("None"); flat: true; onClicked: choices.chooseAllTracks(false) }
                    }
                    Repeater {
                        model: choices.tracks
                        CheckBox {
                            objectName: "exportTrack" + modelData
                            text: helper.trackLabelFromID(Number(modelData))
                            readonly property bool chosen: choices.tracksToExport.indexOf(modelData) >= 0
                            checked: chosen
                            onClicked: {
                                choices.setTrackChosen(modelData, checked)
                                checked = Qt.binding(function() { return chosen })
                            }
                        }
                    }
                }
            }

            MenuCollapser {
                objectName: "exportDevicesSection"
                title: qsTr("Exported Devices")
                visible: dialog.devicesSelectable
                expanded: false
                Layout.fillWidth: true
                Column {
                    width: parent.width
                    Row {
                        Button { objectName: "exportDevicesAll"; text: qsTr("All"); flat: true; onClicked: choices.chooseAllDevices(true) }
                        Button { objectName: "exportDevicesNone"; text: qsTr("None"); flat: true; onClicked: choices.chooseAllDevices(false) }
                    }
                    Repeater {
                        model: choices.devices
                        CheckBox {
                            objectName: "exportDevice" + modelData
                            text: helper.getDeviceLabelBySerialString(modelData)
                            readonly property bool chosen: choices.devicesToExport.indexOf(modelData) >= 0
                            checked: chosen
                            onClicked: {
                                choices.setDeviceChosen(modelData, checked)
                                checked = Qt.binding(function() { return chosen })
                            }
                        }
                    }
                }
            }

            Label { text: qsTr("Exported files:"); style: "subheading" }
            CheckBox {
                objectName: "exportSeparateFiles"
                text: qsTr("Tracks in seperate files")
                checked: choices.separateFiles
                onClicked: {
                    choices.separateFiles = checked
                    checked = Qt.binding(function() { return choices.separateFiles })
                }
            }
            CheckBox {
                objectName: "exportSingleFile"
                text: qsTr("All tracks in one file")
                checked: choices.singleFile
                onClicked: {
                    choices.singleFile = checked
                    checked = Qt.binding(function() { return choices.singleFile })
                }
            }
            Label { text: qsTr("Separator to use:"); style: "subheading" }
            ExclusiveGroup { id: separator }
            RadioButton {
                objectName: "exportCommaSeparated"
                text: qsTr("Comma separated")
                exclusiveGroup: separator
                checked: choices.commaSeparated
                onClicked: {
                    choices.commaSeparated = true
                    checked = Qt.binding(function() { return choices.commaSeparated })
                }
            }
            RadioButton {
                objectName: "exportTabSeparated"
                text: qsTr("Tab separated")
                exclusiveGroup: separator
                checked: !choices.commaSeparated
                onClicked: {
                    choices.commaSeparated = false
                    checked = Qt.binding(function() { return !choices.commaSeparated })
                }
            }
            CheckBox {
                objectName: "exportFixedWidth"
                text: qsTr("Fixed width export")
                checked: choices.fixedWidth
                onClicked: {
                    choices.fixedWidth = checked
                    checked = Qt.binding(function() { return choices.fixedWidth })
                }
            }
        }
    }
}
