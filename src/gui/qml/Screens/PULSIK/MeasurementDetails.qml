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

    // The shirt, its publisher and the sensor start come with this edition's
    // native side; without them the view says so and does nothing.
    readonly property bool shirtAvailable: typeof cardioShirt !== "undefined" && cardioShirt !== null
    readonly property bool publisherAvailable: typeof liveStreamPublisher !== "undefined" && liveStreamPublisher !== null
    readonly property bool sensorsAvailable: typeof setupController.startDeviceSensors === "function"
    readonly property var measurement: shirtAvailable ? cardioShirt.Measurement : null
    // The G force is stored under the host's serial, the ECG under the shirt's.
    readonly property string dataKey: helper.getMobileDeviceSerialString()
    readonly property string shirtKey: shirtAvailable ? cardioShirt.serialNumber : ""
    property bool running: false

    height: mainWindow.basicComponents.length === 0 ? parent.height : Math.max(implicitHeight, Units.dp(600))

    function start() {
        if (running || !sensorsAvailable)
            return
        // Without a measurement yet the shirt makes its own on this first start.
        if (!setupController.startDeviceSensors(measurement))
            return
        running = true
        if (plotterLoader.item)
            plotterLoader.item.setupLiveStream(true)
        if (publisherAvailable) {
            liveStreamPublisher.setCurrentMeasurement(measurement)
            liveStreamPublisher.startStream()
        }
    }

    function stop() {
        if (!running)
            return
        running = false
        if (plotterLoader.item)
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
        // The set-up controller starts and stops the shirt's stream: the plots only follow it.
        plotter.drivesLiveStream = false
        var plots = [
            { name: "G Force", key: dataKey, tracks: [TrackIDs.MOBILE_ACC_X, TrackIDs.MOBILE_ACC_Y, TrackIDs.MOBILE_ACC_Z], range: 5 },
            { name: "ECG", key: shirtKey, tracks: [TrackIDs.CC_ECG_CHANNEL_1, TrackIDs.CC_ECG_CHANNEL_2, TrackIDs.CC_ECG_CHANNEL_3], range: 50 }
        ]
        for (var i = 0; i < plots.length; ++i) {
            var view = plotter.addPlotterItem({ name: plots[i].name, plotId: 9000 + i, qmlFileName: "MultiLineSeries.qml",
                                                plotterType: PlotterTypes.KLineSeriesType, deviceSerials: [plots[i].key],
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

        Card {
            objectName: "shirtStatusCard"
            visible: page.shirtAvailable
            Layout.fillWidth: true
            Layout.preferredHeight: statusColumn.implicitHeight + Units.dp(24)
            Column {
                id: statusColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: Units.dp(12)
                spacing: Units.dp(4)
                Label {
                    objectName: "shirtStatusLabel"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: !page.shirtAvailable ? ""
                          : cardioShirt.serialNumber === ""
                            ? qsTr("Cardio shirt %1: not found. Switch it on and check its address in the settings.").arg(cardioShirt.address)
                            : cardioShirt.online
                              ? qsTr("Cardio shirt %1 (%2): connected%3").arg(cardioShirt.address).arg(cardioShirt.serialNumber)
                                    .arg(page.running ? qsTr(", streaming") : "")
                              : qsTr("Cardio shirt %1 (%2): not connected").arg(cardioShirt.address).arg(cardioShirt.serialNumber)
                }
                Label {
                    objectName: "noMotionSensorLabel"
                    visible: page.shirtAvailable && !cardioShirt.hostMotionSensor
                    width: parent.width
                    wrapMode: Text.Wrap
                    style: "caption"
                    text: qsTr("This computer has no motion sensor: the G Force plot stays empty.")
                }
                Label {
                    objectName: "publisherStatusLabel"
                    visible: page.publisherAvailable
                    width: parent.width
                    wrapMode: Text.Wrap
                    style: "caption"
                    text: !page.publisherAvailable ? ""
                          : !liveStreamPublisher.configured
                            ? qsTr("No MQTT broker is set: the live data is not published. Set one under Settings, \"MQTT Broker\".")
                            : liveStreamPublisher.lastError !== ""
                              ? liveStreamPublisher.lastError
                              : liveStreamPublisher.streaming
                                ? (liveStreamPublisher.acknowledgedMessages === 1
                                   ? qsTr("Publishing to %1: %n message acknowledged", "", 1)
                                   : qsTr("Publishing to %1: %n messages acknowledged", "",
                                          liveStreamPublisher.acknowledgedMessages))
                                      .arg(liveStreamPublisher.brokerAddress)
                                : qsTr("Live data is published to %1 while the shirt streams.").arg(liveStreamPublisher.brokerAddress)
                }
            }
        }

        Loader {
            id: plotterLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The shirt's measurement is made once the shirt is known: its serial keys the ECG.
            active: page.measurement !== null && page.shirtKey !== ""
            source: "qrc:/qml/PlotterController.qml"
            onLoaded: page.setUpPlots(item)
        }
    }
}
