import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import AppEnum 1.0
import DeviceStateEnum 1.0
import TrackEnum 1.0
import ProcessorEnum 1.0
import TempaProcessorEnum 1.0
import KitStateStatusEnum 1.0
import StateStatusEnum 1.0
import PlotterTypes 1.0
import PlottersEnum 1.0
import "../.."
import "../../Components"
import "../../Dialogs"

// The run page: choose the athlete, connect the kit, start the run, take
// splits with the stopwatch, end and stop the run, upload and process it,
// and show the splits and the report.
Page {
    id: page
    objectName: "runPage"

    property var activeMeasurement: null
    // The athlete's kit (new run) or the kit copied into the run.
    property string kitID: ""
    property var kit: null
    property int runNumber: 1
    property string description: ""
    property var runStart: null
    property var runStop: null
    property var splits: []
    property bool recordRaw: true
    // Step states of the kits in the run (StateStatus values).
    property int recordingStatus: StateStatus.STATUS_NONE
    property int stoppedStatus: StateStatus.STATUS_NONE
    property int uploadedStatus: StateStatus.STATUS_NONE
    property bool processingStarted: false
    // Processing asked for by this page and not finished yet.
    property bool processingPending: false
    // The step waiting for the kit to come online, and the connection progress.
    property string waitingStep: ""
    property real connectProgress: 0
    readonly property int connectTimeout: 20000
    readonly property bool hasAthletes: kitModel.Count > 0
    readonly property bool runStarted: runStart !== null
    readonly property bool runEnded: runStop !== null
    readonly property bool splitBasedReport: typeof kitInMeasurementModel.getSplitBasedModels === "function"
    readonly property bool uploaded: uploadedStatus === StateStatus.STATUS_COMPLETELY
    // Window lengths of the run's plot in samples, widest first.
    readonly property var plotZoomLevels: [100000, 75000, 50000, 25000, 10000, 8500, 7000, 5000]
    property bool plotShown: false
    // The plot has drawn what it asked for: until then the page still shows that it is working.
    property bool plotDrawn: false

    title: activeMeasurement ? activeMeasurement.LabelText : qsTr("New Run")

    Scripts { id: scripts }

    actions: [
        Action {
            name: qsTr("Upload")
            iconName: "file/file_upload"
            visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null
            onTriggered: page.finalize()
        },
        Action {
            name: qsTr("Process")
            iconName: "sensor/dsp"
            visible: mainWindow.expertMode
            enabled: page.activeMeasurement !== null
            onTriggered: page.process()
        },
        Action {
            name: qsTr("Export")
            iconName: "action/assignment"
            objectName: "exportRunAction"
            visible: mainWindow.expertMode || page.uploadedStatus === StateStatus.STATUS_COMPLETELY
            enabled: page.activeMeasurement !== null
            onTriggered: exportDialog.open()
        }
    ]

    function attribute(index, fallback) {
        return activeMeasurement.getAttribute(String(index), fallback)
    }

    // Milliseconds of the run so far, or of the whole run once it ended.
    function runMilliseconds() {
        if (!runStarted)
            return 0
        var end = runEnded ? runStop : new Date()
        return Math.max(0, end - runStart)
    }

    function sampleAt(date) {
        var rate = activeMeasurement.SamplingRate
        return Math.round((date - activeMeasurement.StartTime) * rate / 1000)
    }

    function storeSplit(text, date) {
        var time = scripts.msToTimeString(date - runStart)
        activeMeasurement.insertUserAnnotationQml(kitID, TrackIDs.USER_TAG_ONE, sampleAt(date),
                                                  { text: text, time: time })
        loadSplits()
    }

    function loadSplits() {
        if (!activeMeasurement || kitID === "") {
            splits = []
            return
        }
        var list = activeMeasurement.getAnnotationsQml(kitID, TrackIDs.USER_TAG_ONE)
        var result = []
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i]
            var map = entry.annotation || entry
            result.push({ sample: entry.sampleNumber !== undefined ? entry.sampleNumber : 0,
                          text: String(map.text || ""), time: String(map.time || "") })
        }
        splits = result
    }

    function evaluateTiles() {
        if (!activeMeasurement)
            return
        recordingStatus = activeMeasurement.isInKitStateQML(1)
        stoppedStatus = activeMeasurement.isInKitStateQML(2)
        uploadedStatus = activeMeasurement.isInKitStateQML(3)
        // The kits count as uploaded before the upload has stored all and said so: processing
        // waits for its end, so that neither reads the other's half and their dialogs do not mix.
        if (uploadedStatus === StateStatus.STATUS_COMPLETELY && !processingStarted && !uploading
                && activeMeasurement.isInKitStateQML(4) !== StateStatus.STATUS_COMPLETELY)
            process()
    }

    function chooseAthlete(id) {
        helper.setSetting("tempa/lastAthleteID", id)
        if (selectAthlete(id))
            connect("")
    }

    // The athlete of a new run: only its kit shown and selected. False when it cannot be loaded.
    function selectAthlete(id) {
        kitsFilteredModel.showWithIDs([id])
        kit = kitModel.getKitByIdString(id)
        if (!kit) {
            console.log("FATAL: kit with ID: " + id + " could not be loaded!")
            kitID = ""
            return false
        }
        kitID = id
        kitModel.setAllKitsSelected(false)
        kitModel.setKitSelected(kit, true)
        return true
    }

    // A new run starts with the athlete the menu shows (the one chosen last, else the first), so
    // the first tile connects that athlete's kit without a choice from the menu first.
    function selectShownAthlete() {
        if (activeMeasurement || !hasAthletes || kitID !== "")
            return
        var ids = kitModel.getKitIDs()
        var last = String(helper.getSetting("tempa/lastAthleteID") || "")
        var index = last !== "" && kitModel.getKitByIdString(last) ? Math.max(0, kitModel.getKitIndexByIdQML(last)) : 0
        if (index >= ids.length)
            return
        athleteMenu.selectedIndex = index
        selectAthlete(String(ids[index]))
    }
    // Later, not inside the change: selecting the athlete touches the kit model, whose count this
    // binding reads.
    onHasAthletesChanged: Qt.callLater(selectShownAthlete)

    function kitOnline() {
        return kit !== null && kitModel.isKitOnlineQML(kitID) === KitStateStatus.KIT_FULLY
    }

    // Connects the kit when it is not fully online, then continues with the step.
    function connect(step) {
        if (kitOnline()) {
            continueStep(step)
            return
        }
        waitingStep = step
        connectProgress = 0
        connectTimer.elapsed = 0
        if (kit)
            setupController.connectKit(kit)
        connectTimer.start()
    }

    function continueStep(step) {
        if (step === "initialize") initialize()
        else if (step === "stop") stop()
        else if (step === "finalize") upload()
    }

    function initialize() {
        var athlete = kitModel.getDataByID(kitID, 258)
        var m = measurementController.generateMeasurementOnHost()
        m.MeasurementType = KorvanApp.TEMPA
        m.LabelText = athlete !== undefined ? String(athlete) : ""
        m.StartTime = new Date()
        m.StopTime = m.StartTime
        m.saveToDisk()
        measurementController.addMeasurementOnHostToList(m)
        activeMeasurement = m
        m.setAttribute("0", runNumber)
        m.setAttribute("1", description)
        if (typeof kitModel.addKitToMeasurement === "function") {
            var copy = kitModel.addKitToMeasurement(m, kitID)
            if (copy)
                kitID = String(copy)
        }
        kitInMeasurementModel.loadKitsForMeasurement(m)
        kit = kitInMeasurementModel.getKitByIdString(kitID) || kit
        if (typeof setupController.setupTempa !== "function") {
            dialogExplanation.title = qsTr("Not available")
            dialogExplanation.explanationText = qsTr("This build cannot set up the running sensors.")
            dialogExplanation.open()
            return
        }
        dialogIO.showActions = false
        dialogIO.title = qsTr("Starting...")
        dialogIO.open()
        setupController.setupTempa(m, runNumber, description, recordRaw)
        setupController.requestAllDeviceState()
        runningPoll.start()
        m.saveToDisk()
        snackbar.open(qsTr("Measurement") + " " + m.LabelText + " " + qsTr("Run") + " " + runNumber + " "
                      + qsTr("started"))
    }

    function addSplit() {
        var now = new Date()
        if (!runStarted) {
            runStart = now
            activeMeasurement.setAttribute("2", now)
            storeSplit("Start", now)
            return
        }
        storeSplit(String(splits.length), now)
    }

    function endRun() {
        var now = new Date()
        runStop = now
        activeMeasurement.setAttribute("3", now)
        storeSplit("End", now)
    }

    function stop() {
        activeMeasurement.StopTime = new Date()
        setupController.stopRecording(activeMeasurement)
        setupController.requestAllDeviceState()
        activeMeasurement.saveToDisk()
        evaluateTiles()
    }

    function finalize() { connect("finalize") }

    function upload() {
        uploadCancelled = false
        uploading = true
        // Named before the upload's first report: the dialog still holds the start's title.
        dialogIO.title = qsTr("Upload")
        dialogIO.showActions = true
        dialogIO.open()
        uploadController.uploadMeasurement(activeMeasurement)
    }
    property bool uploadCancelled: false
    // From Finalize until the upload reports its end (done, incomplete or failed).
    property bool uploading: false

    function process() {
        processingStarted = true
        processingPending = true
        // The upload's report may still be closing: processing shows a dialog of its own, open
        // until processing ends, without the upload's cancel button.
        if (dialogIO.visible)
            dialogIO.close()
        dialogIO.showActions = false
        dialogIO.title = qsTr("Processing...")
        dialogIO.open()
        processorController.processMeasurementQml(activeMeasurement, TempaProcessors.KTempaProcessor, false)
    }

    function processingDone() {
        dialogIO.title = qsTr("Processing finished")
        dialogIO.timedClose(1000)
        loadSplits()
        setupPlot()
    }

    // The ground contact plot of the processed run over its splits, with both
    // feet's contact times as the overview, placed at the first split.
    function setupPlot() {
        if (!activeMeasurement || kitID === "")
            return
        removePlot()
        runPlot.measurementObj = activeMeasurement
        runPlot.deviceSerial = kitID
        runPlot.plotterBar.measurementObj = activeMeasurement
        var first = splits.length > 0 ? splits[0].sample : activeMeasurement.MinSample
        var last = splits.length > 0 ? splits[splits.length - 1].sample : activeMeasurement.MaxSample
        runPlot.setDetailLength(runLength(last - first))
        runPlot.addPlotterItem({ name: "GCT Plotter", plotId: AvailablePlotters.KGctBarPlot,
                                 qmlFileName: "GctBars.qml", plotterType: PlotterTypes.KLineSeriesType,
                                 deviceSerials: [kitID, sensorOf(leftDeviceRole), sensorOf(rightDeviceRole)],
                                 selectedDevice: 0 }, false)
        // As high as the page leaves it, so that its time axis stays in view on a laptop's screen.
        if (runPlot.plotters.length > 0) {
            var view = runPlot.plotters[runPlot.plotters.length - 1].plotterObj
            view.height = Qt.binding(function () {
                return Math.max(Units.dp(240), Math.min(Units.dp(420), runPlot.plotViewHeight))
            })
        }
        runPlot.setMinMaxSampleNumber(first, last)
        runPlot.plotterBar.previewTrackIDs = [TrackIDs.DSP_GROUND_CONTACT_TIME_LEFT,
                                              TrackIDs.DSP_GROUND_CONTACT_TIME_RIGHT]
        runPlot.plotterBar.previewTrackDevices = [kitID, kitID]
        runPlot.plotterBar.previewSeriesColors = ["#00bcd4", "#7b60ca"]
        runPlot.plotterBar.loadPreviewSeries()
        if (splitBasedReport)
            report.models = kitInMeasurementModel.getSplitBasedModels(activeMeasurement, kitID)
        // The view starts at the run's start, not half a window before it; a small lead keeps the
        // labels of the contacts at its edges whole (the plot clips what crosses its border).
        var lead = Math.ceil(runPlot.detailRangeLength * runMargin)
        runPlot.setCenterSampleNumber(first - lead + Math.floor(runPlot.detailRangeLength / 2), false)
        plotShown = true
        plotDrawn = plotterBackend.pendingRequests() === 0
    }

    // The part of the run plot's window left free before the run and after it.
    readonly property real runMargin: 0.02
    // The narrowest zoom level that shows the whole run (samples from its first split to its
    // last) within those margins, the widest for a longer one.
    function runLength(span) {
        var levels = plotZoomLevels.slice().sort(function (a, b) { return a - b })
        for (var i = 0; i < levels.length; ++i)
            if (levels[i] * (1 - 2 * runMargin) >= span)
                return levels[i]
        return levels[levels.length - 1]
    }

    // The serial of the run kit's left or right sensor (kit model roles).
    readonly property int leftDeviceRole: 260
    readonly property int rightDeviceRole: 261
    function sensorOf(role) {
        return String(kitInMeasurementModel.getDataByID(kitID, role) || "")
    }

    function removePlot() {
        runPlot.unregisterAllPlotters()
        runPlot.plotterBar.unloadPreviewSeries()
        plotShown = false
        plotDrawn = false
    }

    // Opening a run: data, kit, run attributes and splits; old split names become numbers.
    function openRun() {
        activeMeasurement.loadedMeasurementDataFromDisk.connect(dataLoaded)
        activeMeasurement.parallelLoadMeasurementDataFromDisk()
    }

    function dataLoaded() {
        activeMeasurement.loadedMeasurementDataFromDisk.disconnect(dataLoaded)
        kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
        kitID = activeMeasurement.getFirstKitIdInMeasurementString()
        kit = kitInMeasurementModel.getKitByIdString(kitID)
        runNumber = Number(attribute(0, 1))
        description = String(attribute(1, ""))
        var start = attribute(2, null)
        var end = attribute(3, null)
        evaluateTiles()
        if (uploadedStatus === StateStatus.STATUS_COMPLETELY) {
            if (!scripts.isValidDate(start)) { start = activeMeasurement.StartTime; activeMeasurement.setAttribute("2", start) }
            if (!scripts.isValidDate(end)) { end = activeMeasurement.StopTime; activeMeasurement.setAttribute("3", end) }
        }
        runStart = scripts.isValidDate(start) ? start : null
        runStop = scripts.isValidDate(end) ? end : null
        loadSplits()
        if (uploadedStatus === StateStatus.STATUS_COMPLETELY)
            renameOldSplits()
        dialogIO.timedClose(1000)
    }

    function renameOldSplits() {
        if (splits.length === 0 || !runStarted)
            return
        if (kitInMeasurementModel.renameOldSplits(activeMeasurement, kitID, runMilliseconds()) > 0)
            loadSplits()
    }

    // The next run of the same athlete.
    function nextRun() {
        activeMeasurement = null
        runNumber = Math.min(99, runNumber + 1)
        runStart = null
        runStop = null
        splits = []
        processingStarted = false
        removePlot()
        recordingStatus = stoppedStatus = uploadedStatus = StateStatus.STATUS_NONE
        // The same athlete again: its own kit, not the copy in the run just shown.
        kitID = ""
        kit = null
        selectShownAthlete()
    }

    function onUpload(text, progress, speed) {
        if (progress === 1 || progress < 0)
            uploading = false
        evaluateTiles()
    }

    Component.onCompleted: {
        notificationHub.progressUpload.connect(onUpload)
        kitInMeasurementModel.kitStateChanged.connect(evaluateTiles)
        if (activeMeasurement)
            openRun()
        else
            selectShownAthlete()
    }

    Component.onDestruction: {
        notificationHub.progressUpload.disconnect(onUpload)
        kitInMeasurementModel.kitStateChanged.disconnect(evaluateTiles)
    }

    onGoBack: {
        if (kit) {
            setupController.disconnectKit(kit)
            stopwatch.stop()
        }
        if (activeMeasurement)
            activeMeasurement.parallelUnloadAllData()
    }

    Connections {
        target: processorController
        function onAllProcessingsFinished() {
            if (!page.processingPending)
                return
            page.processingPending = false
            page.processingDone()
        }
    }

    // The plot's series are filled in the background, a while after the plot is set up.
    Connections {
        target: plotterBackend
        function onRequestDone() {
            if (page.plotShown && !page.plotDrawn && plotterBackend.pendingRequests() === 0)
                page.plotDrawn = true
        }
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

    // Connection attempt: its fraction is drawn on the tile that asked.
    Timer {
        id: connectTimer
        property int elapsed: 0
        interval: 33
        repeat: true
        onTriggered: {
            elapsed += interval
            page.connectProgress = Math.min(1, elapsed / page.connectTimeout)
            if (page.kitOnline()) {
                stop()
                page.connectProgress = 0
                var step = page.waitingStep
                page.waitingStep = ""
                page.continueStep(step)
            } else if (elapsed >= page.connectTimeout) {
                stop()
                page.connectProgress = 0
                page.waitingStep = ""
                dialogExplanation.title = qsTr("Connection unsuccessful")
                dialogExplanation.explanationText = qsTr("Please check both sensors are powered on and try again")
                dialogExplanation.open()
            }
        }
    }

    // After the set-up: wait until both sensors run, then free their links.
    Timer {
        id: runningPoll
        interval: 200
        repeat: true
        onTriggered: {
            if (kitInMeasurementModel.isKitInDeviceStateQML(page.kit, DeviceState.STATE_RUNNING) === KitStateStatus.KIT_FULLY) {
                console.log("Kit is running!! disconnecting...")
                setupController.disconnectKit(page.kit)
                stop()
                dialogIO.timedClose(1000)
                page.evaluateTiles()
            } else {
                console.log("Kit is still setting up...")
            }
        }
    }

    Timer {
        id: stopwatch
        interval: 50
        repeat: true
        running: page.runStarted && !page.runEnded
        onTriggered: stopwatchLabel.text = scripts.msToTimeString(page.runMilliseconds())
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Until the run is uploaded the form and its steps take the page; then
        // the plot takes what the run's details leave.
        Controls.ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: !page.uploaded
            Layout.preferredHeight: page.uploaded ? contentHeight : -1
            contentWidth: availableWidth

            ColumnLayout {
                width: Math.min(parent.width, mainWindow.maxWidth)
                x: (parent.width - width) / 2
                spacing: Units.dp(12)

                GridLayout {
                    Layout.margins: Units.dp(16)
                    columns: 2
                    columnSpacing: Units.dp(16)

                    Label { text: qsTr("Athlete") }
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Units.dp(40)
                        MenuField {
                            id: athleteMenu
                            objectName: "athleteMenu"
                            anchors.fill: parent
                            visible: !page.activeMeasurement && page.hasAthletes
                            model: kitModel
                            textRole: "KitName"
                            onItemSelected: page.chooseAthlete(String(kitModel.getKitIDs()[index] || ""))
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !athleteMenu.visible
                            text: page.activeMeasurement ? page.activeMeasurement.LabelText : qsTr("(No Athletes defined)")
                        }
                    }

                    Label { text: qsTr("Description") }
                    RowLayout {
                        TextField {
                            id: descriptionField
                            objectName: "descriptionField"
                            Layout.fillWidth: true
                            characterLimit: 30
                            readOnly: page.activeMeasurement !== null && !editDescription.editing
                            text: page.description
                            placeholderText: page.activeMeasurement ? qsTr("(none)") : qsTr("enter description...")
                            onTextChanged: if (!page.activeMeasurement) page.description = text.substring(0, 30)
                        }
                        IconButton {
                            id: editDescription
                            property bool editing: false
                            visible: page.activeMeasurement !== null
                            iconName: editing ? "action/done" : "editor/mode_edit"
                            onClicked: {
                                if (editing && descriptionField.text !== page.description) {
                                    page.description = descriptionField.text.substring(0, 30)
                                    page.activeMeasurement.setAttribute("1", page.description)
                                }
                                editing = !editing
                            }
                        }
                    }

                    Label { text: qsTr("Run Number") }
                    RowLayout {
                        IconButton {
                            objectName: "runNumberDown"
                            iconName: "navigation/chevron_left"
                            enabled: !page.activeMeasurement && page.runNumber > 1
                            onClicked: page.runNumber = Math.max(1, page.runNumber - 1)
                        }
                        Label { objectName: "runNumberLabel"; text: String(page.runNumber); style: "title" }
                        IconButton {
                            objectName: "runNumberUp"
                            iconName: "navigation/chevron_right"
                            enabled: !page.activeMeasurement && page.runNumber < 99
                            onClicked: page.runNumber = Math.min(99, page.runNumber + 1)
                        }
                    }

                    Label { text: qsTr("Stopwatch") }
                    RowLayout {
                        Label {
                            id: stopwatchLabel
                            objectName: "stopwatchLabel"
                            text: scripts.msToTimeString(page.runMilliseconds())
                            style: "title"
                        }
                        Label {
                            visible: page.runStarted
                            text: page.runEnded ? qsTr("(Pause)") : qsTr("(Running)")
                        }
                    }
                }

                RowLayout {
                    Layout.leftMargin: Units.dp(16)
                    visible: !page.activeMeasurement && page.kit !== null
                             && kitModel.isKitInDeviceStateQML(page.kit, DeviceState.STATE_RUNNING) !== KitStateStatus.KIT_NONE
                    Label { text: qsTr("Kit is still running. Stop now?"); color: "red" }
                    Button {
                        text: qsTr("Stop")
                        onClicked: {
                            setupController.stopAllRecordingDevices()
                            setupController.requestAllDeviceState()
                        }
                    }
                }

                CheckBox {
                    Layout.leftMargin: Units.dp(16)
                    visible: page.recordingStatus === StateStatus.STATUS_NONE
                    text: qsTr("Record Raw Data")
                    checked: page.recordRaw
                    onClicked: page.recordRaw = checked
                }

                // The steps of a run.
                RowLayout {
                    objectName: "runSteps"
                    Layout.leftMargin: Units.dp(16)
                    visible: page.uploadedStatus !== StateStatus.STATUS_COMPLETELY
                    spacing: Units.dp(24)
                    MeasurementState {
                        objectName: "initializeTile"
                        progress: page.waitingStep === "initialize" ? page.connectProgress : 0
                        iconName: page.kitOnline() ? "av/play_circle_outline" : "device/bluetooth"
                        hoverText: page.kitOnline() ? qsTr("Initialize") : qsTr("Connect")
                        status: page.activeMeasurement ? 0 : 2
                        previousStatus: 0
                        alwaysEnabled: true
                        disabled: !page.hasAthletes || page.kitID === "" || page.activeMeasurement !== null
                        onClicked: page.connect("initialize")
                    }
                    MeasurementState {
                        objectName: "splitTile"
                        iconName: page.runStarted ? "image/timer" : "av/play_circle_outline"
                        hoverText: page.runStarted ? qsTr("Add Split") : qsTr("Start Run")
                        status: page.runEnded ? 0 : 2
                        previousStatus: page.recordingStatus
                        alwaysEnabled: true
                        disabled: page.runEnded
                        onClicked: page.addSplit()
                    }
                    MeasurementState {
                        objectName: "endRunTile"
                        iconName: "av/stop"
                        hoverText: qsTr("End Run")
                        status: page.runEnded ? 0 : 2
                        previousStatus: page.runStarted ? 0 : 2
                        onClicked: page.endRun()
                    }
                    MeasurementState {
                        objectName: "stopTile"
                        progress: page.waitingStep === "stop" ? page.connectProgress : 0
                        iconName: "av/stop_circle_outline"
                        hoverText: qsTr("Stop")
                        status: page.stoppedStatus
                        previousStatus: page.runEnded ? 0 : 2
                        onClicked: page.connect("stop")
                    }
                    MeasurementState {
                        objectName: "finalizeTile"
                        progress: page.waitingStep === "finalize" ? page.connectProgress : 0
                        iconName: "file/file_upload"
                        hoverText: qsTr("Finalize")
                        status: page.uploadedStatus
                        previousStatus: page.stoppedStatus
                        onClicked: page.finalize()
                    }
                }
                ProgressBar {
                    Layout.fillWidth: true
                    Layout.leftMargin: Units.dp(16)
                    Layout.rightMargin: Units.dp(16)
                    visible: page.waitingStep !== "" || connectTimer.running
                    value: page.connectProgress
                }

                // The sensors and the splits; after the upload the splits go beside the plot.
                RowLayout {
                    visible: !page.uploaded
                    Layout.fillWidth: true
                    Layout.leftMargin: Units.dp(16)
                    spacing: Units.dp(16)

                    AthleteSensors {
                        kitsModel: page.activeMeasurement ? kitInMeasurementModel : kitsFilteredModel
                        recording: page.recordingStatus !== StateStatus.STATUS_NONE
                        connecting: connectTimer.running
                        onConfigure: mainWindow.athleteConfigDialog.openForKit(kitID)
                    }

                    ColumnLayout {
                        id: splitColumn
                        visible: !page.uploaded
                        Layout.preferredWidth: Units.dp(250)
                        Layout.alignment: Qt.AlignTop
                        property bool collapsed: false
                        RowLayout {
                            Label { text: qsTr("Splits"); style: "subheading" }
                            IconButton {
                                iconName: splitColumn.collapsed ? "navigation/expand_more" : "navigation/expand_less"
                                onClicked: splitColumn.collapsed = !splitColumn.collapsed
                            }
                        }
                        ListView {
                            id: splitList
                            objectName: "splitList"
                            visible: !splitColumn.collapsed
                            Layout.fillWidth: true
                            Layout.preferredHeight: Units.dp(240)
                            clip: true
                            // After the upload the splits are listed beside the plot.
                            model: page.uploaded ? [] : page.splits
                            onCountChanged: positionViewAtEnd()
                            delegate: splitRow
                        }
                    }
                }

            }
        }

        // The processed run: its plot with the splits beside it.
        // Uploaded, until processing has made what the plot shows.
        // Also above the plot while it loads what it shows.
        RowLayout {
            objectName: "runProcessing"
            visible: page.uploaded && !(page.plotShown && page.plotDrawn)
            Layout.fillWidth: true
            Layout.fillHeight: !page.plotShown
            Layout.margins: Units.dp(16)
            Label { text: qsTr("Processing the run..."); Layout.alignment: Qt.AlignTop }
            ProgressBar { indeterminate: true; Layout.fillWidth: true; Layout.alignment: Qt.AlignTop }
        }

        ColumnLayout {
            objectName: "runPlotArea"
            visible: page.uploaded && page.plotShown
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Units.dp(16)
            Layout.rightMargin: Units.dp(16)
            RowLayout {
                Button {
                    objectName: "reportButton"
                    text: qsTr("Report")
                    onClicked: report.open()
                }
                ActionButton {
                    objectName: "nextRunButton"
                    iconName: "content/add"
                    onClicked: page.nextRun()
                }
            }
            PlotterController {
                id: runPlot
                objectName: "runPlotter"
                Layout.fillWidth: true
                Layout.fillHeight: true
                actionBar.visible: false
                selectedKitID: page.kitID
                annotationsDevice: page.kitID
                zoomLevels: page.plotZoomLevels
                autoscaleYGlobal: true
                sidebarZoomControls.visible: false
                plotterBar.usePlayerControls: false
                plotterBar.useXZoomControls: true
                sidebarAnnotations.visible: true
                sidebarAnnotations.title: qsTr("Splits")
                sidebarAnnotations.model: page.plotShown ? page.splits : []
                sidebarAnnotations.delegate: splitRow
            }
        }
    }

    // A split: its name, run time and the time since the previous one; a click
    // moves the run's plot there.
    Component {
        id: splitRow
        Item {
            objectName: "splitRow" + index
            width: ListView.view ? ListView.view.width : row.implicitWidth
            height: row.implicitHeight
            RowLayout {
                id: row
                anchors.fill: parent
                // The run stores its first and last split as "Start" and "End"; they are shown translated.
                Label {
                    text: modelData.text === "Start" ? qsTr("Start")
                          : modelData.text === "End" ? qsTr("End") : modelData.text
                    color: Theme.accentColor
                    Layout.preferredWidth: Units.dp(50)
                }
                Label { text: modelData.time }
                // Kept (empty) on the first row: it takes the row's rest, so the times stand in one column.
                Label {
                    Layout.fillWidth: true
                    text: index > 0 && page.activeMeasurement
                          ? " (+" + scripts.splitIncrement(page.splits[index - 1], modelData,
                                                           page.activeMeasurement.SamplingRate) + ")"
                          : ""
                    style: "caption"
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: page.plotShown
                onClicked: runPlot.smoothTransitionToSampleNumber(modelData.sample)
            }
        }
    }

    // The run's export: every device and track of the kit, only the file layout to choose.
    DialogExport {
        id: exportDialog
        measurementObj: page.activeMeasurement
        kitID: page.kitID
        devicesSelectable: false
        tracksSelectable: false
    }

    DialogReport {
        id: report
        measurement: page.activeMeasurement
        kitID: page.kitID
        splits: page.splits
    }
}
