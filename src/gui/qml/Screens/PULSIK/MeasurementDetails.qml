import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import TrackEnum 1.0
import PlotterTypes 1.0

// The cardio shirt's live measurement: G force of the host device and the
// ECG channels of the shirt, started, stopped and exported from the title bar.
Item {
    id: page
    objectName: "pulsikMeasurementPage"

    // The shirt, its publisher and the sensor start are provided with this
    // edition's native side; without them the view says so and does nothing.
    readonly property bool shirtAvailable: typeof cardioShirt !== "undefined" && cardioShirt !== null
    readonly property bool publisherAvailable: typeof liveStreamPublisher !== "undefined" && liveStreamPublisher !== null
    readonly property bool sensorsAvailable: typeof setupController.startDeviceSensors === "function"
    readonly property var measurement: shirtAvailable ? cardioShirt.Measurement : null
    readonly property string dataKey: helper.getMobileDeviceSerialString()
    property bool running: false

    height: mainWindow.basicComponents.length === 0 ? parent.height : Math.max(implicitHeight, Units.dp(600))

    function start() {
        if (running || !measurement || !sensorsAvailable)
            return
        running = true
        plotterLoader.item.setupLiveStream(true)
        setupController.startDeviceSensors(measurement)
        if (publisherAvailable) {
            liveStreamPublisher.setCurrentMeasurement(measurement)
            liveStreamPublisher.startStream()
        }
    }

    function stop() {
        if (!running)
            return
        running = false
        plotterLoader.item.setupLiveStream(false)
        setupController.stopDeviceSensors()
        if (publisherAvailable)
            liveStreamPublisher.stopStream()
    }

    function exportData() {
        if (measurement)
            measurementController.exportMeasurement(measurement)
    }

    function setUpPlots(plotter) {
        measurement.parallelLoadMeasurementDataFromDisk()
        plotter.measurementObj = measurement
        plotter.useSidebar = false
        plotter.autoscaleY = false
        plotter.defaultRangeLength = 1000
        plotter.plotterBar.visible = false
        var plots = [
            { name: "G Force", tracks: [TrackIDs.MOBILE_ACC_X, TrackIDs.MOBILE_ACC_Y, TrackIDs.MOBILE_ACC_Z], range: 5 },
            { name: "ECG", tracks: [TrackIDs.CC_ECG_CHANNEL_1, TrackIDs.CC_ECG_CHANNEL_2, TrackIDs.CC_ECG_CHANNEL_3], range: 50 }
        ]
        for (var i = 0; i < plots.length; ++i) {
            var view = plotter.addPlotterItem({ name: plots[i].name, plotId: 9000 + i, qmlFileName: "MultiLineSeries.qml",
                                                plotterType: PlotterTypes.KLineSeriesType, deviceSerials: [dataKey],
                                                selectedDevice: 0, trackIds: plots[i].tracks }, false)
            if (view) {
                view.trackIds = plots[i].tracks
                if (view.yMin !== undefined) { view.yMin = -plots[i].range; view.yMax = plots[i].range }
            }
        }
    }

    Component.onCompleted: {
        mainWindow.startRecording.connect(start)
        mainWindow.stopRecording.connect(stop)
        mainWindow.exportMeasurement.connect(exportData)
    }
    Component.onDestruction: {
        mainWindow.startRecording.disconnect(start)
        mainWindow.stopRecording.disconnect(stop)
        mainWindow.exportMeasurement.disconnect(exportData)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Units.dp(16)

        Card {
            objectName: "shirtMissingCard"
            visible: !page.shirtAvailable
            Layout.fillWidth: true
            Layout.preferredHeight: Units.dp(96)
            Column {
                anchors.fill: parent
                anchors.margins: Units.dp(16)
                spacing: Units.dp(8)
                Label { text: qsTr("No cardio shirt"); style: "title" }
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("This build cannot connect a cardio shirt: live recording, publishing and the shirt's measurement are not available.")
                }
            }
        }

        Loader {
            id: plotterLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: page.measurement !== null
            source: "qrc:/qml/PlotterController.qml"
            onLoaded: page.setUpPlots(item)
        }
    }
}
