import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import AppEnum 1.0
import ProcessorEnum 1.0
import StateStatusEnum 1.0
import TrackEnum 1.0
import "../.."
import "../../Components"
import "../../Dialogs"
import "../VELOR"

// A data-logger measurement: the tracks, sensitivity and rate to record with
// every device in use, started at once or in a timed window; then stop,
// upload and export.
Page {
    id: page
    objectName: "nembaMeasurementPage"

    property var activeMeasurement: null
    property string kitID: ""
    property var kit: null
    property int recordingStatus: StateStatus.STATUS_NONE
    property int stoppedStatus: StateStatus.STATUS_NONE
    property int uploadedStatus: StateStatus.STATUS_NONE
    property bool uploadCancelled: false
    readonly property int sensorConfigAttribute: 1
    readonly property var allFrequencies: ["1000 Hz", "500 Hz", "250 Hz", "200 Hz", "100 Hz", "50 Hz", "25 Hz",
                                           "10 Hz", "5 Hz", "1 Hz"]
    readonly property bool quaternions: quat6.checked || quat9.checked
    readonly property var frequencies: quaternions ? ["200 Hz"] : allFrequencies
    readonly property bool canSetUp: typeof setupController.setupNembi === "function"
    readonly property int devicesCount: kitInMeasurementModel.DevicesCount !== undefined ? kitInMeasurementModel.DevicesCount : 0
    property date startTime: new Date()
    property date stopTime: new Date(new Date().getTime() + 3600 * 1000)

    title: qsTr("Measurement Details")

    Scripts { id: scripts }

    actions: [
        Action { name: qsTr("Stop"); iconName: "av/stop_circle_outline"; visible: mainWindow.expertMode; enabled: page.activeMeasurement !== null; onTriggered: page.stop() },
        Action { name: qsTr("Upload"); iconName: "file/file_upload"; visible: mainWindow.expertMode; enabled: page.activeMeasurement !== null; onTriggered: page.upload() },
        Action {
            name: qsTr("Process")
            iconName: "sensor/dsp"
            visible: mainWindow.expertMode
            objectName: "processAction"
            enabled: page.activeMeasurement !== null
            onTriggered: processorChooser.open()
        },
        Action { name: qsTr("Export"); iconName: "action/assignment"; visible: mainWindow.expertMode; enabled: page.activeMeasurement !== null; onTriggered: page.exportData() },
        Action {
            name: qsTr("AssignVideo")
            iconName: "av/videocam"
            objectName: "assignVideoAction"
            visible: page.activeMeasurement !== null
            onTriggered: videoAssigner.open()
        }
    ]

    // The processing stages of this edition, queued for the page's measurement.
    ProcessorChooser {
        id: processorChooser
        entries: [{ name: qsTranslate("ProcessorChooser", "StrideLength"), ids: [Processors.KStrideLength] },
                  { name: qsTranslate("ProcessorChooser", "Goniometry"), ids: [Processors.KGonioMetry] },
                  { name: qsTranslate("ProcessorChooser", "Madgwick Quaternions"), ids: [Processors.KQuaternionProcessorMadgwick] },
                  { name: qsTranslate("ProcessorChooser", "Mahony Quaternions"), ids: [Processors.KQuaternionProcessorMahony] },
                  { name: qsTranslate("ProcessorChooser", "Accelerometer EarthReferenced"), ids: [Processors.KAccelerometerEarthReferenced] },
                  { name: qsTranslate("ProcessorChooser", "Magnetometer Compensation"), ids: [Processors.KMagnetoCompensationProcessor] }]
    }

    VideoAssigner {
        id: videoAssigner
        measurmentObj: page.activeMeasurement
    }

    // The quaternion tracks are recorded at 200 Hz with high sensitivity only.
    onQuaternionsChanged: {
        if (quaternions)
            highSensitivity.checked = true
        frequencyMenu.selectedIndex = quaternions ? 0 : allFrequencies.indexOf("200 Hz")
    }

    function evaluateTiles() {
        if (!activeMeasurement)
            return
        recordingStatus = activeMeasurement.isInKitStateQML(1)
        stoppedStatus = activeMeasurement.isInKitStateQML(2)
        uploadedStatus = activeMeasurement.isInKitStateQML(3)
    }

    function startMeasurement() {
        if (nameField.text === "") {
            snackbar.open(qsTr("Please enter a name for the measurement"))
            return
        }
        if (!canSetUp) {
            dialogExplanation.title = qsTr("Not available")
            dialogExplanation.explanationText = qsTr("This build cannot set up the data-logger devices.")
            dialogExplanation.open()
            return
        }
        var m = measurementController.generateMeasurementOnHost()
        m.LabelText = nameField.text
        m.MeasurementType = KorvanApp.NEMBA
        console.log("new Measurement: " + m + " created")
        var now = new Date()
        if (timed.checked) {
            m.StartTime = startTime < now ? now : startTime
            m.StopTime = stopTime
        } else {
            m.StartTime = now
            m.StopTime = now
        }
        m.saveToDisk()
        measurementController.addMeasurementOnHostToList(m)
        activeMeasurement = m
        var frequency = frequencyMenu.selectedText.replace(" Hz", "")
        var madeID = setupController.setupNembi(m, acc.checked, gyro.checked, mag.checked, quat6.checked,
                                                quat9.checked, pressure.checked, temperature.checked,
                                                highSensitivity.checked, wipe.checked, syncPattern.checked,
                                                noLeds.checked, frequency)
        kitInMeasurementModel.loadKitsForMeasurement(m)
        // The mode is stored before the page takes the kit: the summary reads it when the kit changes.
        // The kit is named once the measurement's kits are loaded, so its device list finds it.
        var made = kitInMeasurementModel.getKitByIdString(madeID)
        if (made)
            made.setKitAttributeQML(sensorConfigAttribute, highSensitivity.checked ? "true" : "false")
        kitID = madeID
        kit = made
        if (typeof kitInMeasurementModel.updateAllDevices === "function")
            kitInMeasurementModel.updateAllDevices()
        setupController.requestAllDeviceState()
        m.saveToDisk()
        evaluateTiles()
        snackbar.open(qsTr("Measurement") + " " + m.LabelText + " " + qsTr("started"))
    }

    function stop() {
        var now = new Date()
        if (activeMeasurement.StartTime > now)
            activeMeasurement.StartTime = now
        setupController.stopRecording(activeMeasurement)
        activeMeasurement.StopTime = now
        setupController.requestAllDeviceState()
        activeMeasurement.saveToDisk()
        evaluateTiles()
    }

    function upload() {
        uploadCancelled = false
        uploadController.uploadMeasurement(activeMeasurement)
        dialogIO.showActions = true
        dialogIO.open()
    }

    function exportData() {
        exportDialog.open()
    }

    // The kit's export: its tracks to choose from, all its devices.
    DialogExport {
        id: exportDialog
        measurementObj: page.activeMeasurement
        kitID: page.kitID
        devicesSelectable: false
        tracksSelectable: true
    }

    function dataLoaded() {
        activeMeasurement.loadedMeasurementDataFromDisk.disconnect(dataLoaded)
        kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
        kitID = activeMeasurement.getFirstKitIdInMeasurementString()
        kit = kitInMeasurementModel.getKitByIdString(kitID)
        evaluateTiles()
        dialogIO.timedClose(1000)
    }

    Component.onCompleted: {
        kitInMeasurementModel.kitStateChanged.connect(evaluateTiles)
        frequencyMenu.selectedIndex = allFrequencies.indexOf("200 Hz")
        if (activeMeasurement) {
            nameField.text = activeMeasurement.LabelText
            console.log("selected measurement (name/id): " + activeMeasurement.LabelText + "/"
                        + activeMeasurement.MeasurementIdString)
            dialogIO.title = qsTr("Loading")
            dialogIO.open()
            activeMeasurement.loadedMeasurementDataFromDisk.connect(dataLoaded)
            activeMeasurement.parallelLoadMeasurementDataFromDisk()
        }
    }
    Component.onDestruction: kitInMeasurementModel.kitStateChanged.disconnect(evaluateTiles)

    onGoBack: {
        if (activeMeasurement)
            activeMeasurement.parallelUnloadAllData()
    }

    Connections {
        target: dialogIO
        function onTaskButtonClicked() {
            if (page.activeMeasurement && !page.uploadCancelled) {
                page.uploadCancelled = true
                uploadController.cancelAllUploads(page.activeMeasurement)
            }
        }
    }

    Controls.ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: mainWindow.dynamicMargin + Units.dp(16)
            width: parent.width - 2 * x
            spacing: Units.dp(12)

            TextField {
                id: nameField
                objectName: "measurementNameField"
                Layout.fillWidth: true
                Layout.topMargin: Units.dp(16)
                placeholderText: qsTr("Please enter a name for the measurement")
                floatingLabel: true
                readOnly: page.activeMeasurement !== null
                onAccepted: if (!page.activeMeasurement) page.startMeasurement()
            }

            // What an existing measurement recorded. Every cell has its place: a cell left empty (no
            // track icons yet) must not shift the values under the wrong captions.
            GridLayout {
                objectName: "nembaSummary"
                visible: page.activeMeasurement !== null
                columns: 2
                columnSpacing: Units.dp(16)
                Label { Layout.row: 0; Layout.column: 0; text: qsTr("Tracks:") }
                Row {
                    objectName: "trackIconsRow"
                    Layout.row: 0; Layout.column: 1
                    spacing: Units.dp(4)
                    Repeater {
                        model: page.activeMeasurement ? scripts.sensorIcons(page.activeMeasurement.MeasurementTrackIDs) : []
                        Icon { objectName: "trackIcon"; name: modelData; size: Units.dp(20) }
                    }
                }
                Label { Layout.row: 1; Layout.column: 0; text: qsTr("Number of Devices:") }
                Label { Layout.row: 1; Layout.column: 1; objectName: "devicesCountValue"; text: String(page.devicesCount) }
                Label { Layout.row: 2; Layout.column: 0; text: qsTr("Sampling Rate:") }
                Label {
                    Layout.row: 2; Layout.column: 1
                    objectName: "samplingRateValue"
                    text: (page.activeMeasurement ? page.activeMeasurement.SamplingRate : 0) + "Hz"
                }
                Label { Layout.row: 3; Layout.column: 0; text: qsTr("Sampling Mode:") }
                Label {
                    Layout.row: 3; Layout.column: 1
                    objectName: "samplingModeValue"
                    // Without a kit no sensor was set up: there is no mode to tell.
                    text: !page.kit ? "-"
                          : page.kit.getKitAttributeQML(page.sensorConfigAttribute) === "true"
                          ? qsTr("High Sensitivity (2G, 1000dps)") : qsTr("High Range (16G, 2000dps)")
                }
                Label { Layout.row: 4; Layout.column: 0; text: qsTr("Duration:") }
                Label {
                    Layout.row: 4; Layout.column: 1
                    objectName: "durationValue"
                    readonly property var m: page.activeMeasurement
                    function stamp(d) { return scripts.getFormattedDate(d) + "-" + scripts.getFormattedTime(d) }
                    text: m ? qsTr("From ") + stamp(m.StartTime)
                              + (m.StartTime.getTime() === m.StopTime.getTime() ? "" : qsTr(" to ") + stamp(m.StopTime))
                            : ""
                }
            }

            // Options of a new measurement.
            GridLayout {
                objectName: "nembaOptions"
                visible: page.activeMeasurement === null
                columns: page.width < 800 ? 2 : 3
                Layout.fillWidth: true
                columnSpacing: Units.dp(24)

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Label { text: qsTr("Motion Sensor Tracks"); style: "subheading" }
                    CheckBox { id: acc; objectName: "accCheck"; text: qsTr("Accelerometer"); checked: true }
                    CheckBox { id: gyro; objectName: "gyroCheck"; text: qsTr("Gyroscope"); checked: true }
                    CheckBox { id: mag; objectName: "magCheck"; text: qsTr("Magnetometer"); checked: true }
                    CheckBox { id: quat6; objectName: "quat6Check"; text: qsTr("Quaternions 6 Axis") }
                    CheckBox { id: quat9; objectName: "quat9Check"; text: qsTr("Quaternions 9 Axis") }
                    CheckBox { id: pressure; objectName: "pressureCheck"; text: qsTr("Air Pressure") }
                    CheckBox { id: temperature; objectName: "temperatureCheck"; text: qsTr("Temperature") }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Label { text: qsTr("Motion Sensor Setup"); style: "subheading" }
                    ExclusiveGroup { id: sensitivityGroup }
                    RadioButton {
                        id: highSensitivity
                        objectName: "highSensitivityRadio"
                        text: qsTr("High Sensitivity (2g, 1000dps)")
                        checked: true
                        exclusiveGroup: sensitivityGroup
                    }
                    RadioButton {
                        id: highRange
                        objectName: "highRangeRadio"
                        text: qsTr("High Range (16g, 2000dps)")
                        enabled: !page.quaternions
                        exclusiveGroup: sensitivityGroup
                    }
                    Label { text: qsTr("Sampling Frequency") }
                    MenuField {
                        id: frequencyMenu
                        objectName: "frequencyMenu"
                        Layout.preferredWidth: Units.dp(160)
                        model: page.frequencies
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Label { text: qsTr("Advanced"); style: "subheading" }
                    CheckBox { id: wipe; text: qsTr("Wipe Device Memory") }
                    CheckBox { id: syncPattern; text: qsTr("Start Sync Pattern") }
                    CheckBox { id: noLeds; text: qsTr("Disable LEDs") }
                    CheckBox { id: timed; objectName: "timedCheck"; text: qsTr("Timed Measurement") }
                    Label { visible: timed.checked; text: qsTr("Start") }
                    DateTimeField {
                        visible: timed.checked
                        dateTime: page.startTime
                        onNewDateTime: page.startTime = dateTime
                    }
                    Label { visible: timed.checked; text: qsTr("End") }
                    DateTimeField {
                        visible: timed.checked
                        dateTime: page.stopTime
                        onNewDateTime: page.stopTime = dateTime
                    }
                }
            }

            Button {
                objectName: "startMeasurementButton"
                visible: page.activeMeasurement === null
                text: qsTr("Start")
                enabled: nameField.text !== ""
                onClicked: page.startMeasurement()
            }

            Label { text: qsTr("Measurement State"); style: "subheading"; visible: page.activeMeasurement !== null }
            RowLayout {
                visible: page.activeMeasurement !== null
                spacing: Units.dp(24)
                MeasurementState {
                    iconName: "av/play_circle_outline"
                    hoverText: qsTr("Start")
                    status: page.recordingStatus
                    disabled: true
                }
                MeasurementState {
                    objectName: "stopTile"
                    iconName: "av/stop_circle_outline"
                    hoverText: qsTr("Stop")
                    status: page.stoppedStatus
                    previousStatus: page.recordingStatus
                    onClicked: page.stop()
                }
                MeasurementState {
                    objectName: "uploadTile"
                    iconName: "file/file_upload"
                    hoverText: qsTr("Upload")
                    status: page.uploadedStatus
                    previousStatus: page.stoppedStatus
                    onClicked: page.upload()
                }
                MeasurementState {
                    objectName: "exportTile"
                    iconName: "action/assignment"
                    hoverText: qsTr("Export")
                    status: page.uploadedStatus
                    alwaysEnabled: true
                    previousStatus: 0
                    onClicked: page.exportData()
                }
            }

            DeviceList {
                Layout.fillWidth: true
                kitID: page.kitID
                kitInMeasurement: page.activeMeasurement !== null
                onOpenPlotterForDevice: {
                    var plot = pageStack.push(Qt.resolvedUrl("../../PlotterController.qml"), { liveMode: liveMode })
                    if (!plot || !page.activeMeasurement)
                        return
                    plot.startSetupPlotter(page.activeMeasurement, device)
                    if (liveMode)
                        plot.setupLiveStream(true)
                }
            }
        }
    }
}
