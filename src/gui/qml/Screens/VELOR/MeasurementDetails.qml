import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import KitStateStatusEnum 1.0
import StateStatusEnum 1.0
import VelorKitStateEnum 1.0
import MeasurementStatusEnum 1.0
import AppEnum 1.0
import ProcessorEnum 1.0
import VelorProcessorEnum 1.0
import VelorTaskProgressType 1.0
import "../.."
import "../../Components"
import "../../Dialogs"

// One measurement: creation, kits, initialisation and the steps of its road
// (recording, stop, upload, processing, export).
Page {
    id: page
    objectName: "measurementDetails"

    property var activeMeasurement: null
    property date startDateTime: activeMeasurement ? activeMeasurement.StartTime : defaultStart()
    property date stopDateTime: activeMeasurement ? activeMeasurement.StopTime : defaultStop()
    property bool startDateTimeInFuture: startDateTime > new Date()
    property bool stopDateTimeInFuture: stopDateTime > new Date()
    property bool addingKits: activeMeasurement === null
    readonly property bool useAutomaticMode: String(helper.getSetting("VELOR/AutomaticMode")) !== "false"
    readonly property int kitCount: kitInMeasurementModel.Count
    readonly property int kitsReady: kitInMeasurementModel.SelectedKitsReady
    readonly property int kitsRunningOther: kitInMeasurementModel.SelectedKitsRunningOtherMeasurement
    readonly property bool allRunning: kitCount > 0 && kitInMeasurementModel.SelectedKitsRunning === kitCount
    readonly property bool pending: !activeMeasurement || activeMeasurement.MeasurementStatus === 0
    // Initialisation is offered while the measurement is pending or its start lies ahead.
    readonly property bool canStart: pending || startDateTimeInFuture
    property int statusRunning: 2
    property int statusStopped: 2
    property int statusUploaded: 2
    property int statusProcessed: 2

    title: activeMeasurement ? activeMeasurement.LabelText : qsTr("New Measurement")

    actions: [
        Action { objectName: "stopAction"; name: qsTr("Stop"); iconName: "av/stop_circle_outline"; visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null; onTriggered: page.stopMeasurement() },
        Action { objectName: "uploadAgainAction"; name: qsTr("Upload"); iconName: "file/file_upload"; visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null; onTriggered: page.upload(true) },
        Action { objectName: "processAllAction"; name: qsTr("Process all"); iconName: "editor/multiline_chart"; visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null; onTriggered: page.process(false, "") },
        Action { objectName: "processAction"; name: qsTr("Process"); iconName: "editor/multiline_chart_force"; visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null; onTriggered: page.processAgain("", "", kitInMeasurementModel.KitsProcessed > 0) },
        Action { objectName: "exportAction"; name: qsTr("Export"); iconName: "action/assignment"; visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null; onTriggered: exportDialog.open() }
    ]

    function defaultStart() {
        var d = new Date()
        d.setHours(6, 0, 0, 0)
        return d
    }
    function defaultStop() {
        var d = defaultStart()
        d.setDate(d.getDate() + 7)
        d.setHours(23, 0, 0, 0)
        return d
    }

    function evaluateTiles() {
        if (!activeMeasurement) {
            statusRunning = statusStopped = statusUploaded = statusProcessed = StateStatus.STATUS_NONE
            return
        }
        statusRunning = activeMeasurement.isInKitStateQML(KitState.STATE_RUNNING)
        if (stopDateTimeInFuture) {
            statusStopped = StateStatus.STATUS_NONE
        } else {
            var s = activeMeasurement.isInKitStateQML(KitState.STATE_STOPPED)
            statusStopped = s === StateStatus.STATUS_NONE ? StateStatus.STATUS_PARTLY : s
        }
        statusUploaded = activeMeasurement.isInKitStateQML(KitState.STATE_UPLOADED)
        statusProcessed = activeMeasurement.isInKitStateQML(KitState.STATE_PROCESSED)
    }

    // A picked start or stop goes into the measurement once it exists; the
    // page's values stay bound to the measurement's.
    function setDateTime(which, value) {
        if (activeMeasurement) {
            if (which === "start")
                activeMeasurement.StartTime = value
            else
                activeMeasurement.StopTime = value
        } else if (which === "start") {
            startDateTime = value
        } else {
            stopDateTime = value
        }
    }
    function dateTimeOf(which) {
        return which === "start" ? startDateTime : stopDateTime
    }
    function bindToMeasurement() {
        startDateTime = Qt.binding(function () { return activeMeasurement ? activeMeasurement.StartTime : defaultStart() })
        stopDateTime = Qt.binding(function () { return activeMeasurement ? activeMeasurement.StopTime : defaultStop() })
    }

    function stopMeasurement() {
        var now = new Date()
        if (activeMeasurement.StartTime > now) activeMeasurement.StartTime = now
        if (activeMeasurement.StopTime > now) activeMeasurement.StopTime = now
        setupController.stopVELORRecording(activeMeasurement)
        setupController.requestDevicesState(activeMeasurement)
        evaluateTiles()
    }

    function upload(force) {
        uploadDialog.title = qsTr("Uploading")
        uploadDialog.cancelRequested = false
        uploadDialog.open()
        uploadController.uploadKitMeasurement(activeMeasurement, force)
    }

    function explain(title, text) {
        dialogExplanation.title = title
        dialogExplanation.explanationText = text
        dialogExplanation.open()
    }

    function process(force, kitID) {
        processingDialog.title = qsTr("Processing")
        processingDialog.open()
        if (kitID !== "")
            processorController.processMeasurementQml(activeMeasurement, VelorProcessors.KVelorProcessor, false, force, kitID)
        else
            processorController.processMeasurementQml(activeMeasurement, VelorProcessors.KVelorProcessor, false, force)
    }

    // Processing replaces a processed kit's results: the user is asked first.
    function processAgain(kitID, kitName, processed) {
        if (!processed) {
            process(true, kitID)
            return
        }
        reprocessDialog.kitID = kitID
        reprocessDialog.kitName = kitName
        reprocessDialog.open()
    }

    function save() {
        if (!activeMeasurement) {
            var m = measurementController.generateMeasurementOnHost()
            m.StartTime = startDateTime
            m.StopTime = stopDateTime
            m.kitInMeasurementDeleted.connect(reloadKits)
            kitInMeasurementModel.loadKitsForMeasurement(m)
            m.LabelText = nameField.text
            m.MeasurementType = KorvanApp.VELOR
            console.log("new Measurement: " + m + " created")
            measurementController.addMeasurementOnHostToList(m)
            activeMeasurement = m
            bindToMeasurement()
        }
        addingKits = false
        if (typeof kitModel.addSelectedKitsToMeasurement === "function")
            kitModel.addSelectedKitsToMeasurement(activeMeasurement.MeasurementIdString)
        kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
        setupController.requestDevicesState(activeMeasurement)
        kitInMeasurementModel.forceUpdate()
        evaluateTiles()
    }

    function reloadKits() {
        kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
        kitInMeasurementModel.forceUpdate()
    }

    // The numbers come from the task progress; the dialog only follows the report's kind.
    function onUpload(text, progress, speed) {
        if (useAutomaticMode && !uploadDialog.visible) {
            evaluateTiles()
            return
        }
        if (progress === -2) {
            uploadDialog.title = qsTr("Upload failed")
            uploadDialog.finishedLabelText = qsTr("Failed.")
            uploadDialog.timedClose(2000)
            uploadDialog.taskProgressCircle.value = 0
            uploadDialog.taskProgressValue.text = "0%"
            uploadDialog.taskProgressContent = text
        } else if (progress === -1) {
            // A cancel ends the dialog with what the upload left; an incomplete upload keeps it
            // open for the devices still uploading.
            if (uploadDialog.cancelRequested) {
                uploadDialog.title = qsTr("Upload cancelled")
                uploadDialog.finishedLabelText = text
                uploadDialog.taskProgressContent = ""
                uploadDialog.timedClose(4000)
                // Where the upload stood, not a finished one.
                uploadDialog.taskProgressCircle.value = tasks.uploadPercent
                uploadDialog.taskProgressValue.text = tasks.uploadPercent + "%"
            } else {
                uploadDialog.title = qsTr("Upload incomplete")
                uploadDialog.taskProgressLabel = qsTr("Upload incomplete from: ") + "\n" + text
            }
        } else if (progress >= 0 && progress <= 1) {
            if (!uploadDialog.visible)
                uploadDialog.open()
            uploadDialog.taskProgressCircle.indeterminate = false
            uploadDialog.taskProgressCircle.value = tasks.uploadPercent
            uploadDialog.taskProgressValue.text = tasks.uploadPercent + "%"
            if (progress === 1) {
                // The speed describes a running transfer; a finished one has none to show.
                uploadDialog.taskProgressContent = ""
                uploadDialog.title = qsTr("Upload finished")
                uploadDialog.finishedLabelText = text
                uploadDialog.timedClose(2000)
            } else {
                uploadDialog.taskProgressContent = qsTr("Speed: ") + commonScripts.toFormattedKilobytesString(tasks.uploadSpeed)
            }
        }
        evaluateTiles()
    }
    function onProcess(text, progress) {
        if (progress === 1) {
            processingDialog.finishedLabelText = text
            processingDialog.timedClose(2000)
        } else if (progress === -1) {
            // An abort or a failure says what it left; the user closes the dialog once read.
            processingDialog.finishedLabelText = text
            processingDialog.endedEarly()
        }
        evaluateTiles()
    }

    Component.onCompleted: {
        notificationHub.progressUpload.connect(onUpload)
        notificationHub.progressProcess.connect(onProcess)
        kitInMeasurementModel.kitStateChanged.connect(evaluateTiles)
        if (activeMeasurement) {
            nameField.text = activeMeasurement.LabelText
            kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
            setupController.requestDevicesState(activeMeasurement)
            activeMeasurement.kitInMeasurementDeleted.connect(reloadKits)
            dialogIO.open()
            dialogIO.title = qsTr("Loading")
            activeMeasurement.loadedMeasurementDataFromDisk.connect(dataLoaded)
            activeMeasurement.parallelLoadMeasurementDataFromDisk()
            console.log("selected measurement (name/id): " + activeMeasurement.LabelText + "/"
                        + activeMeasurement.MeasurementIdString)
        } else {
            kitsAvailableModel.setMeasurementID(0)
            // After the kit list has cleared the selection it starts with.
            Qt.callLater(kitModel.setAvailableKitsSelected, null)
        }
        kitModel.forceUpdate()
        kitInMeasurementModel.forceUpdate()
        evaluateTiles()
    }

    function dataLoaded() {
        activeMeasurement.loadedMeasurementDataFromDisk.disconnect(dataLoaded)
        dialogIO.timedClose(1000)
        kitInMeasurementModel.updateAllKitStates()
    }

    Component.onDestruction: {
        notificationHub.progressUpload.disconnect(onUpload)
        notificationHub.progressProcess.disconnect(onProcess)
        kitInMeasurementModel.kitStateChanged.disconnect(evaluateTiles)
    }

    onGoBack: {
        if (activeMeasurement) {
            activeMeasurement.kitInMeasurementDeleted.disconnect(reloadKits)
            dialogIO.title = qsTr("Unloading")
            dialogIO.open()
            activeMeasurement.parallelUnloadAllData()
            kitInMeasurementModel.clearKitsInMeasurementList()
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: {
            var now = new Date()
            page.startDateTimeInFuture = page.startDateTime > now
            var future = page.stopDateTime > now
            if (future !== page.stopDateTimeInFuture) {
                page.stopDateTimeInFuture = future
                page.evaluateTiles()
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + Units.dp(40)
        clip: true

        ColumnLayout {
            id: body
            x: mainWindow.dynamicMargin + Units.dp(16)
            y: Units.dp(16)
            width: parent.width - 2 * x
            spacing: Units.dp(12)

            TextField {
                id: nameField
                objectName: "measurementNameField"
                visible: !page.activeMeasurement
                Layout.fillWidth: true
                font.pixelSize: Units.dp(20)
                maximumLength: 60
                placeholderText: qsTr("Please enter a name for the measurement")
                validator: RegularExpressionValidator { regularExpression: /[A-Za-z0-9\-_. ]+/ }
            }

            RowLayout {
                spacing: Units.dp(12)
                Column {
                    Label { text: qsTr("Start Date"); style: "caption" }
                    Row {
                        Label { objectName: "startDateLabel"; anchors.verticalCenter: parent.verticalCenter
                            text: commonScripts.getFormattedDate(page.startDateTime) }
                        IconButton { objectName: "startDateButton"; visible: page.pending; iconName: "action/date_range"
                            onClicked: datePickerDialog.pick("start") }
                    }
                    Label { text: qsTr("Start Time"); style: "caption" }
                    Row {
                        Label { objectName: "startTimeLabel"; anchors.verticalCenter: parent.verticalCenter
                            text: commonScripts.getFormattedTime(page.startDateTime) }
                        IconButton { objectName: "startTimeButton"; visible: page.pending; iconName: "action/schedule"
                            onClicked: timePickerDialog.pick("start") }
                    }
                }
                MeasurementState {
                    objectName: "tileRecording"
                    iconName: "av/play_circle_outline"; hoverText: qsTr("Recording")
                    status: page.statusRunning; disabled: true
                }
                MeasurementState {
                    objectName: "tileStop"
                    iconName: "av/stop_circle_outline"; hoverText: qsTr("Stop")
                    status: page.statusStopped; previousStatus: page.statusRunning
                    disabled: !page.stopDateTimeInFuture || !page.activeMeasurement
                    onClicked: page.useAutomaticMode ? stopConfirm.open() : page.stopMeasurement()
                }
                MeasurementState {
                    objectName: "tileUpload"
                    visible: !page.useAutomaticMode
                    iconName: "file/file_upload"; hoverText: qsTr("Upload")
                    status: page.statusUploaded; previousStatus: page.statusStopped
                    onClicked: page.upload(false)
                }
                MeasurementState {
                    objectName: "tileProcess"
                    visible: !page.useAutomaticMode
                    iconName: "editor/multiline_chart"; hoverText: qsTr("Process")
                    status: page.statusProcessed; previousStatus: page.statusUploaded
                    onClicked: page.process(false, "")
                }
                MeasurementState {
                    objectName: "tileExport"
                    iconName: "action/assignment"; hoverText: qsTr("Export")
                    status: page.statusProcessed; previousStatus: page.statusProcessed; alwaysEnabled: true
                    onClicked: exportDialog.open()
                }
                Column {
                    Label { text: qsTr("Stop Date"); style: "caption" }
                    Row {
                        Label { objectName: "stopDateLabel"; anchors.verticalCenter: parent.verticalCenter
                            text: commonScripts.getFormattedDate(page.stopDateTime) }
                        IconButton { objectName: "stopDateButton"; visible: page.pending; iconName: "action/date_range"
                            onClicked: datePickerDialog.pick("stop") }
                    }
                    Label { text: qsTr("Stop Time"); style: "caption" }
                    Row {
                        Label { objectName: "stopTimeLabel"; anchors.verticalCenter: parent.verticalCenter
                            text: commonScripts.getFormattedTime(page.stopDateTime) }
                        IconButton { objectName: "stopTimeButton"; visible: page.pending; iconName: "action/schedule"
                            onClicked: timePickerDialog.pick("stop") }
                    }
                }
            }

            ColumnLayout {
                visible: !page.allRunning && !page.addingKits && page.canStart
                RowLayout {
                    CheckBox { id: btPowerSave; text: qsTr("Bluetooth power save"); checked: true }
                    IconButton {
                        objectName: "powerSaveInfoButton"
                        iconName: "action/info_outline"
                        onClicked: page.explain(qsTr("Bluetooth power save"),
                                                qsTr("To allow long term measurements of up to one week, this feature reduces Bluetooth power consumption with a less aggressive reconnect behaviour when the connection to the heart rate sensor has been lost. When unable to connect (eg. when the heart rate sensor is not worn for sleeping, reconnecting tries will be more often when unckecked with the cost of higher power consumption.)"))
                    }
                }
                RowLayout {
                    CheckBox { id: statusLed; text: qsTr("Status LED active"); checked: mainWindow.expertMode }
                    IconButton {
                        objectName: "statusLedInfoButton"
                        iconName: "action/info_outline"
                        onClicked: page.explain(qsTr("Status LED active"),
                                                qsTr("For minimum power consumption, the Korvan VELOR devices just blink in their role dependent color before the measurement start. For short measurements, this feature can be used to illustrate the current status of the device. For a detailed description of the blink codes please consult the Korvan VELOR User Manual."))
                    }
                }
                CheckBox { id: rawMotion; visible: mainWindow.expertMode; text: qsTr("Record Raw Motion") }
                CheckBox { id: airPressure; visible: mainWindow.expertMode; text: qsTr("Record Air Pressure") }
            }

            RowLayout {
                Label {
                    Layout.fillWidth: true
                    style: "subheading"
                    text: page.addingKits ? qsTr("Kits selection (%1 selected)").arg(kitModel.SelectedKitsNumber)
                                          : page.kitCount === 1 ? qsTr("Kits in measurement (1 Kit)")
                                          : qsTr("Kits in measurement (%1 Kits)").arg(page.kitCount)
                }
                Button { visible: page.addingKits; text: qsTr("Select all")
                    onClicked: kitModel.setAllKitsNotInMeasurementSelected(page.activeMeasurement) }
                Button { visible: page.addingKits; text: qsTr("Select online")
                    onClicked: kitModel.setAvailableKitsSelected(page.activeMeasurement) }
                Button { visible: page.addingKits; text: qsTr("Select none")
                    onClicked: kitModel.setAllKitsSelected(false) }
                Button {
                    visible: !page.addingKits && page.statusStopped !== StateStatus.STATUS_NONE
                    text: qsTr("Enter sports")
                    onClicked: sportsDialog.open()
                }
            }

            // What keeps a measurement from starting; a measurement that ran has nothing left to start.
            Column {
                visible: page.activeMeasurement !== null && page.canStart
                         && (!page.allRunning || page.kitsRunningOther > 0)
                Label {
                    objectName: "kitStatusLabel"
                    text: page.kitCount === 0 ? qsTr("No Kits in measurement!")
                          : page.kitsReady === 0 ? qsTr("No Kit is ready to be started.")
                          : page.kitsReady === 1 ? qsTr("1 Kit is ready to be started.")
                          : qsTr("%1 Kits are ready to be started.").arg(page.kitsReady)
                }
                Label {
                    visible: page.kitsRunningOther > 0
                    color: "red"
                    text: qsTr("Some kits are active in another measurement.\nActive kits have to be stopped first to be included in a new measurement.\nOtherwise remove active kits from measurement to start it.")
                }
                Button {
                    visible: page.kitsRunningOther > 0
                    text: page.kitsRunningOther === 1 ? qsTr("Stop 1 Kit") : qsTr("Stop %1 Kits").arg(page.kitsRunningOther)
                    onClicked: setupController.stopRunningVelorKitsOtherMeasurement(page.activeMeasurement, kitInMeasurementModel)
                }
            }

            KitsList {
                id: kitList
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: page.addingKits ? kitsAvailableModel : kitInMeasurementModel
                kitSelectable: page.addingKits
                isInMeasurement: !page.addingKits
                activeMeasurement: page.activeMeasurement
                onForceProcess: page.processAgain(kitID, kitName, processed)
                onSoldierDetails: {
                    soldierDialog.selectedKitID = kitID
                    soldierDialog.open()
                }
            }

            RowLayout {
                visible: page.canStart
                Button {
                    objectName: "addKitsButton"
                    visible: page.activeMeasurement !== null
                    text: page.addingKits ? qsTr("Cancel") : qsTr("Add more Kits")
                    onClicked: {
                        page.addingKits = !page.addingKits
                        if (page.addingKits) {
                            kitsAvailableModel.setMeasurementID(page.activeMeasurement.MeasurementIdString)
                            kitModel.setAvailableKitsSelected(page.activeMeasurement)
                        }
                    }
                }
                Button {
                    objectName: "saveButton"
                    visible: page.addingKits
                    enabled: nameField.text !== ""
                    text: qsTr("Save")
                    onClicked: page.save()
                }
                Button {
                    objectName: "initializeButton"
                    visible: !page.addingKits
                    enabled: page.kitsRunningOther === 0 && !page.allRunning && nameField.text !== ""
                    text: qsTr("Initialize")
                    onClicked: initDialog.open()
                }
            }
        }
    }

    // The date picker sets the day and keeps the time; the time picker sets
    // hours and minutes (seconds 0) and keeps the day.
    Dialog {
        id: datePickerDialog
        objectName: "datePickerDialog"
        property string which: "start"
        title: which === "start" ? qsTr("Start Date") : qsTr("Stop Date")
        positiveButtonText: qsTr("Ok")
        function pick(target) {
            which = target
            var d = page.dateTimeOf(target)
            datePicker.selectedDate = d
            datePicker.month = d.getMonth()
            datePicker.year = d.getFullYear()
            open()
        }
        DatePicker { id: datePicker; objectName: "datePicker"; anchors.horizontalCenter: parent.horizontalCenter }
        onAccepted: {
            var d = new Date(page.dateTimeOf(which).getTime())
            var p = datePicker.selectedDate
            d.setFullYear(p.getFullYear(), p.getMonth(), p.getDate())
            page.setDateTime(which, d)
        }
    }

    Dialog {
        id: timePickerDialog
        objectName: "timePickerDialog"
        property string which: "start"
        title: which === "start" ? qsTr("Start Time") : qsTr("Stop Time")
        positiveButtonText: qsTr("Ok")
        function pick(target) {
            which = target
            var format = String(helper.getSetting("timeFormat"))
            timePicker.prefer24Hour = format.indexOf("ap") < 0 && format.indexOf("AP") < 0
            timePicker.setCurrentTime(page.dateTimeOf(target))
            timePicker.isHours = true
            open()
        }
        TimePicker { id: timePicker; objectName: "timePicker"; anchors.horizontalCenter: parent.horizontalCenter }
        onAccepted: {
            var d = new Date(page.dateTimeOf(which).getTime())
            d.setHours(timePicker.hours, timePicker.minutes, 0, 0)
            page.setDateTime(which, d)
        }
    }

    InitializeDialog {
        id: initDialog
        startDateTime: page.startDateTime
        stopDateTime: page.stopDateTime
        onAccepted: {
            if (page.activeMeasurement.StartTime < new Date())
                page.activeMeasurement.StartTime = new Date()
            setupController.setupVELOR(page.activeMeasurement, false, btPowerSave.checked, statusLed.checked,
                                       rawMotion.checked, airPressure.checked)
            page.evaluateTiles()
        }
    }
    // The set-up names the kits it started; a kit it refused has its own error.
    Connections {
        target: setupController
        function onVelorStartReported(message) { snackbar.open(message) }
    }

    Dialog {
        id: stopConfirm
        objectName: "stopConfirmDialog"
        title: qsTr("Manually Stop Measurement")
        width: Math.min(Units.dp(500), parent ? parent.width - Units.dp(32) : Units.dp(500))
        positiveButtonText: qsTr("Proceed")
        onAccepted: page.stopMeasurement()
        RowLayout {
            width: parent.width
            spacing: Units.dp(8)
            Icon { name: "action/info_outline"; color: Theme.accentColor }
            Label {
                objectName: "stopConfirmInfo"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Measurement Stop Time not yet reached.")
            }
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Do you want to override planned stop time? Please note that data analysis will only provide data up to current time when proceeding.")
        }
    }

    Dialog {
        id: reprocessDialog
        objectName: "reprocessConfirmDialog"
        // Empty: every kit of the measurement.
        property string kitID: ""
        property string kitName: ""
        title: qsTr("Process Again")
        width: Math.min(Units.dp(500), parent ? parent.width - Units.dp(32) : Units.dp(500))
        positiveButtonText: qsTr("Process")
        onAccepted: page.process(true, kitID)
        Label {
            objectName: "reprocessConfirmText"
            width: parent.width
            wrapMode: Text.Wrap
            text: reprocessDialog.kitID !== ""
                  ? qsTr("%1 is processed already. Its results are replaced once the new processing has finished; an abort keeps them.").arg(reprocessDialog.kitName)
                  : qsTr("Kits of this measurement are processed already. Their results are replaced once the new processing has finished; an abort keeps them.")
        }
    }

    DialogActiveTask {
        id: uploadDialog
        objectName: "uploadDialog"
        property bool cancelRequested: false
        activeButtonText: qsTr("Abort")
        cancelKeepsOpen: true
        onTaskButtonClicked: {
            cancelRequested = true
            uploadController.cancelAllUploads(page.activeMeasurement)
        }
    }

    DialogVELORProcessing {
        id: processingDialog
        kitsProcessed: tasks.kitsProcessed
        kitsTotal: tasks.kitsTotal
        kitsProcessingModel: tasks.kitRows
    }
    // In manual mode a running processing shows its dialog, also where the page did not open it
    // (the page was left and opened again, or the run began elsewhere). A report of a run that has
    // ended brings back nothing: its dialog would wait for an end that has already been reported.
    Connections {
        target: notificationHub
        function onNewProcessingState(kitsProcessed, kitsTotal, kits) {
            if (page.useAutomaticMode || processingDialog.visible || kitsProcessed >= kitsTotal)
                return
            processingDialog.title = qsTr("Processing")
            processingDialog.open()
        }
    }

    VelorTaskProgress {
        id: tasks
        objectName: "velorTasks"
        kitCount: page.kitCount
        kitsDone: kitInMeasurementModel.KitsProcessed
    }
    Connections {
        target: tasks
        function onRowsChanged() {
            if (page.useAutomaticMode && tasks.sheetOpen)
                activeTasks.open()
            else if (!tasks.sheetOpen)
                activeTasks.close()
        }
    }

    // Automatic mode's progress: collecting (upload) and processing, each row shown while its
    // reports come and for a while after the last.
    BottomSheet {
        id: activeTasks
        objectName: "activeTasksSheet"
        height: Units.dp(150)
        modal: false
        dismissOnTap: false
        interactive: false
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Units.dp(16)
            Label { text: qsTr("Active Tasks"); style: "title" }
            TaskRow {
                objectName: "collectingRow"
                visible: tasks.collectingShown
                text: qsTr("Collecting")
                value: tasks.collectingValue
            }
            TaskRow {
                objectName: "processingRow"
                visible: tasks.processingShown
                text: qsTr("Processing") + " (" + kitInMeasurementModel.KitsProcessed + "/" + page.kitCount + ")"
                value: tasks.processingValue
            }
        }
    }

    VelorExportDialog { id: exportDialog; activeMeasurement: page.activeMeasurement }

    DialogEnterSports { id: sportsDialog; activeMeasurement: page.activeMeasurement }

    SoldierDetailsForm { id: soldierDialog; activeMeasurement: page.activeMeasurement }
}
