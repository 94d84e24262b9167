import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import AppEnum 1.0
import PlayerPositionsType 1.0
import ProcessorEnum 1.0
import "../.."

// A team-sport measurement: name, place, players; start, live positions,
// stop, upload and export.
Page {
    id: page
    objectName: "feldoMeasurementPage"

    property var activeMeasurement: null
    property bool liveMode: false
    property bool uploadCancelled: false
    // The field or the 3-D arena.
    property bool arenaShown: false
    readonly property var places: typeof kitModel.Places !== "undefined" ? kitModel.Places : null
    readonly property bool hasPlaces: places !== null && places.Count > 0
    // The team-sport set-up, stop and upload come with the positioning kit model.
    readonly property bool canRecord: typeof setupController.setupPlace === "function"
                                      && typeof setupController.stopDecaRecording === "function"

    title: activeMeasurement ? qsTr("Measurement ") + activeMeasurement.LabelText : qsTr("New Measurement")

    actions: [
        Action {
            objectName: "feldoLiveAction"
            name: qsTr("Live")
            iconName: "av/play_circle_outline"
            enabled: page.activeMeasurement !== null
            onTriggered: page.setLive(!page.liveMode)
        },
        Action {
            objectName: "feldoStopAction"
            name: qsTr("Stop")
            iconName: "av/stop_circle_outline"
            enabled: page.activeMeasurement !== null && page.canRecord
            onTriggered: setupController.stopDecaRecording(page.activeMeasurement)
        },
        Action {
            objectName: "feldoUploadAction"
            name: qsTr("Upload")
            iconName: "file/file_upload"
            enabled: page.activeMeasurement !== null
            onTriggered: {
                page.uploadCancelled = false
                uploadDialog.open()
                uploadController.uploadMeasurement(page.activeMeasurement)
            }
        },
        Action {
            name: qsTr("Process")
            iconName: "sensor/dsp"
            enabled: page.activeMeasurement !== null
            onTriggered: processorController.processMeasurementQml(page.activeMeasurement, Processors.KDecaProcessor, false)
        },
        Action {
            objectName: "feldoExportAction"
            name: qsTr("Export")
            iconName: "action/assignment"
            enabled: page.activeMeasurement !== null
            onTriggered: measurementController.exportMeasurement(page.activeMeasurement)
        }
    ]

    // The players' positions and heat maps of the open measurement.
    PlayerPositionsModel {
        id: playerPositions
        objectName: "playerPositions"
        measurement: page.activeMeasurement
        placeSize: Qt.size(fieldView.placeWidth, fieldView.placeHeight)
    }

    // Stored data of an opened measurement is loaded in the background; the positions follow it.
    // Only a measurement whose tracks are not in memory yet is read from its files (its record
    // names its tracks also when they are not).
    function loadRecordedData() {
        if (activeMeasurement && !activeMeasurement.holdsTrackData())
            activeMeasurement.parallelLoadMeasurementDataFromDisk()
    }
    // The place the measurement records on; a new measurement has it from the second start step.
    property string measurementPlaceID: ""
    // What the measurement keeps of its place ("name", "width", "height", "config", "roundTime").
    property var measurementPlace: ({})
    function refreshPlace() {
        measurementPlaceID = activeMeasurement ? kitModel.getMeasurementPlace(activeMeasurement) : ""
        measurementPlace = activeMeasurement && places ? places.measurementPlace(activeMeasurement) : ({})
    }
    // Until the measurement has its place, the field shows the place chosen in the menu.
    readonly property string chosenPlaceID: hasPlaces ? places.placeIdAt(placeMenu.selectedIndex) : ""
    // The place a measurement started here records on, until its loading step stores it.
    property string pendingPlaceID: ""
    readonly property string shownPlaceID: measurementPlaceID !== "" ? measurementPlaceID
                                          : pendingPlaceID !== "" ? pendingPlaceID
                                          : activeMeasurement ? "" : chosenPlaceID
    readonly property var chosenPlaceSize: hasPlaces && chosenPlaceID !== "" ? places.getDataByID(chosenPlaceID, "PlaceSize") : null
    onActiveMeasurementChanged: {
        refreshPlace()
        loadRecordedData()
    }
    Component.onCompleted: {
        // A stored measurement opened from the list: its players are the kits it keeps, loaded
        // now (a new one loads them in its first start step).
        if (activeMeasurement) {
            kitInMeasurementModel.loadKitsForMeasurement(activeMeasurement)
            playerPositions.reload()
        }
        refreshPlace()
        loadRecordedData()
    }

    function setLive(on) {
        liveMode = on
        if (on) {
            liveController.startLiveStream(activeMeasurement)
            processorController.processMeasurementQml(activeMeasurement, Processors.KDecaProcessor, true)
            if (decaLiveFeed)
                decaLiveFeed.start(activeMeasurement)
        } else {
            liveController.stopLiveStream()
            if (decaLiveFeed)
                decaLiveFeed.stop()
        }
    }
    Component.onDestruction: {
        if (liveMode && decaLiveFeed)
            decaLiveFeed.stop()
    }

    // A device whose data the measurement let go of (an upload replaced it) stops streaming: say so.
    Connections {
        target: page.liveMode ? liveController : null
        function onStreamLostItsTracks(serial, message) { snackbar.open(message) }
    }

    // Live mode: the tags' streamed positions move the players' markers.
    Connections {
        target: page.liveMode ? decaLiveFeed : null
        function onPlayerLocation(serial, x, y, z) { playerPositions.setPlayerLocation(serial, x, y, z) }
    }

    function start() {
        var m = measurementController.generateMeasurementOnHost()
        m.LabelText = nameField.text
        m.MeasurementType = KorvanApp.FELDO
        m.StartTime = new Date()
        m.StopTime = m.StartTime
        m.saveToDisk()
        measurementController.addMeasurementOnHostToList(m)
        pendingPlaceID = chosenPlaceID
        activeMeasurement = m
        kitModel.addSelectedKitsToMeasurement(m.MeasurementIdString)
        steps.step = 0
        steps.start()
        snackbar.open(qsTr("Measurement") + " " + m.LabelText + " " + qsTr("started"))
    }

    // Kits of the measurement, its place, then the devices of the place: one second apart.
    Timer {
        id: steps
        property int step: 0
        interval: 1000
        repeat: true
        onTriggered: {
            if (step === 0)
                kitInMeasurementModel.loadKitsForMeasurement(page.activeMeasurement)
            else if (step === 1) {
                page.places.loadPlaceInMeasurement(page.activeMeasurement, placeMenu.selectedIndex)
                page.refreshPlace()
            }
            else {
                setupController.setupPlace(page.activeMeasurement)
                stop()
            }
            ++step
        }
    }

    // The field is taller than a laptop's screen leaves: the page scrolls to reach its lower edge.
    Controls.ScrollView {
        id: scroller
        objectName: "feldoPageScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + Units.dp(16)
        clip: true

        ColumnLayout {
            id: column
            x: mainWindow.dynamicMargin + Units.dp(16)
            width: parent.width - 2 * x
            spacing: Units.dp(12)

            TextField {
                id: nameField
                objectName: "feldoNameField"
                Layout.fillWidth: true
                Layout.topMargin: Units.dp(16)
                floatingLabel: true
                placeholderText: qsTr("Enter measurement name")
                text: page.activeMeasurement ? page.activeMeasurement.LabelText : ""
                readOnly: page.activeMeasurement !== null
            }
            Label { text: qsTr("Measurement Name"); style: "caption" }

            Label { text: qsTr("Measurement Location"); style: "subheading" }
            Label {
                objectName: "noPlacesLabel"
                visible: !page.hasPlaces
                text: qsTr("No places defined!")
            }
            // The place of a measurement that has started: as the measurement keeps it.
            GridLayout {
                objectName: "measurementPlaceInfo"
                visible: page.activeMeasurement !== null
                columns: 2
                columnSpacing: Units.dp(12)
                Label { text: qsTr("Name:") }
                Label {
                    objectName: "measurementPlaceName"
                    // Between Start and the place's loading step, the place chosen in the menu.
                    text: page.measurementPlace.name !== undefined ? page.measurementPlace.name
                          : page.pendingPlaceID !== "" ? String(page.places.getDataByID(page.pendingPlaceID, "PlaceName") || "") : ""
                }
                Label { text: qsTr("Dimensions:") }
                Label {
                    objectName: "measurementPlaceDimensions"
                    text: page.measurementPlace.width !== undefined
                          ? page.measurementPlace.width + "x" + page.measurementPlace.height + " " + qsTr("meters") : ""
                }
                Label { text: qsTr("Deca Config") }
                Label { objectName: "measurementPlaceConfig"; text: page.measurementPlace.config || "" }
                Label { text: qsTr("Round Time") }
                Label { objectName: "measurementPlaceRoundTime"; text: page.measurementPlace.roundTime || "" }
            }
            MenuField {
                id: placeMenu
                visible: page.hasPlaces && !page.activeMeasurement
                model: page.places
                textRole: "PlaceName"
                selectedIndex: Number(helper.getSetting("Network/lastDecaPlace")) || 0
                onItemSelected: helper.setSetting("Network/lastDecaPlace", index)
            }
            // Under the place, so a laptop's screen shows it without scrolling past the field.
            Button {
                objectName: "feldoStartButton"
                text: qsTr("Start")
                visible: !page.activeMeasurement && nameField.text !== "" && page.hasPlaces
                // A place and at least one player: the set-up has something to record.
                enabled: page.canRecord && kitModel.SelectedKitsNumber > 0
                onClicked: page.start()
            }

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    objectName: "playersOnFieldLabel"
                    text: playerPositions.PlayerCount > 0 ? qsTr("Players on the field: ") + playerPositions.PlayerCount : ""
                }
                Button {
                    objectName: "arenaToggle"
                    text: page.arenaShown ? qsTr("Field") : qsTr("3D Arena")
                    onClicked: page.arenaShown = !page.arenaShown
                }
            }
            DecaKitView {
                id: fieldView
                Layout.fillWidth: true
                visible: !page.arenaShown
                positions: playerPositions
                placeID: page.shownPlaceID
                placeWidth: page.measurementPlace.width !== undefined ? page.measurementPlace.width
                            : page.chosenPlaceSize ? page.chosenPlaceSize.width : 105
                placeHeight: page.measurementPlace.height !== undefined ? page.measurementPlace.height
                             : page.chosenPlaceSize ? page.chosenPlaceSize.height : 68
            }
            // Qt 3D draws with OpenGL only: the software renderer gets a note instead.
            Label {
                objectName: "arenaUnavailableLabel"
                visible: page.arenaShown && GraphicsInfo.api === GraphicsInfo.Software
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The 3-D arena needs OpenGL, which this display does not offer. Use the field view instead.")
            }
            Loader {
                objectName: "arenaLoader"
                Layout.fillWidth: true
                Layout.preferredHeight: fieldView.implicitHeight
                active: page.arenaShown && GraphicsInfo.api !== GraphicsInfo.Software
                visible: active
                sourceComponent: FootballArena {
                    placeWidth: fieldView.placeWidth
                    placeHeight: fieldView.placeHeight
                    positions: playerPositions
                }
            }

            MenuCollapser {
                objectName: "feldoConfiguration"
                Layout.fillWidth: true
                title: qsTr("Configuration")
                visible: !page.liveMode
                ColumnLayout {
                    width: parent ? parent.width : 0
                    Label { text: qsTr("Players to add to measurement") }
                    RowLayout {
                        Button { text: qsTr("Select all"); onClicked: kitModel.setAllKitsSelected(true) }
                        Button { text: qsTr("Select none"); onClicked: kitModel.setAllKitsSelected(false) }
                    }
                    PlayersList {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Units.dp(240)
                        selectable: true
                        availableKits: true
                    }
                }
            }
            // The anchors' newest statistics: a header row, then one row per statistic.
            GridLayout {
                objectName: "decaStatsTable"
                visible: page.liveMode
                Layout.fillWidth: true
                columns: 7
                columnSpacing: Units.dp(12)
                Repeater {
                    model: [qsTr("Stat"), "A1", "A2", "A3", "A4", "A5", "A6"]
                    Label { text: modelData; style: "body2" }
                }
                Repeater {
                    model: decaNetworkStatsModel ? decaNetworkStatsModel.Count * 7 : 0
                    Label {
                        readonly property int row: Math.floor(index / 7)
                        readonly property int column: index % 7
                        Layout.fillWidth: column === 0
                        text: decaNetworkStatsModel.revision >= 0 ? decaNetworkStatsModel.cell(row, column) : ""
                    }
                }
            }

        }
    }

    // The upload's end closes the dialog and says how it went; an incomplete one names the devices.
    // The window's I/O dialog reports every end itself: a message at the bottom would lie under it,
    // so the page says it only where that dialog is not up.
    Connections {
        target: uploadController
        function onUploadsFinished(outcome, report) {
            if (!uploadDialog.visible)
                return
            page.uploadCancelled = true
            uploadDialog.close()
            if (!dialogIO.visible)
                snackbar.open(outcome === 0 ? qsTr("Upload finished: the players' data is stored.") : report)
        }
    }

    Dialog {
        id: uploadDialog
        objectName: "feldoUploadDialog"
        title: qsTr("Uploading")
        positiveButton.visible: false
        negativeButtonText: qsTr("Abort")
        onRejected: {
            if (!page.uploadCancelled) {
                page.uploadCancelled = true
                uploadController.cancelAllUploads(page.activeMeasurement)
            }
        }
        ProgressBar { width: parent.width; indeterminate: true }
    }
}
