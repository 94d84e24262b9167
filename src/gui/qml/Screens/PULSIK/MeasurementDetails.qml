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
    // The plot views, G Force first, ECG second.
    property var plotViews: []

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

    // The plots share the height the plot page shows them in: every expanded one gets an equal part,
    // so both, or the one left expanded, are seen whole with their time axis.
    function plotBodyHeight(plotter) {
        var headers = 0, expanded = 0
        for (var i = 0; i < plotViews.length; ++i) {
            headers += plotViews[i].headerHeight
            if (plotViews[i].expanded)
                ++expanded
        }
        return Math.max(Units.dp(120), (plotter.plotViewHeight - headers) / Math.max(1, expanded))
    }

    function setUpPlots(plotter) {
        measurement.parallelLoadMeasurementDataFromDisk()
        plotter.measurementObj = measurement
        plotter.useSidebar = false
        // Its button would lie on the time axis of the lower plot.
        plotter.offersSidebar = false
        plotter.autoscaleY = false
        plotter.defaultRangeLength = 1000
        // Hidden and without its height: the plots take the room.
        plotter.plotterBar.hideBottomBar = true
        // Embedded in this page: the window's title bar and the shirt's status say what it shows.
        plotter.actionBar.visible = false
        // The set-up controller starts and stops the shirt's stream: the plots only follow it.
        plotter.drivesLiveStream = false
        var plots = [
            { name: "G Force", title: qsTr("G Force"), key: dataKey, range: 5,
              tracks: [TrackIDs.MOBILE_ACC_X, TrackIDs.MOBILE_ACC_Y, TrackIDs.MOBILE_ACC_Z],
              seriesNames: [qsTr("X"), qsTr("Y"), qsTr("Z")] },
            { name: "ECG", title: qsTr("ECG"), key: shirtKey, range: 50,
              tracks: [TrackIDs.CC_ECG_CHANNEL_1, TrackIDs.CC_ECG_CHANNEL_2, TrackIDs.CC_ECG_CHANNEL_3],
              seriesNames: [qsTr("Channel 1"), qsTr("Channel 2"), qsTr("Channel 3")] }
        ]
        var views = []
        for (var i = 0; i < plots.length; ++i) {
            var view = plotter.addPlotterItem({ name: plots[i].name, plotId: 9000 + i, qmlFileName: "MultiLineSeries.qml",
                                                plotterType: PlotterTypes.KLineSeriesType, deviceSerials: [plots[i].key],
                                                selectedDevice: 0, trackIds: plots[i].tracks,
                                                seriesNames: plots[i].seriesNames }, false)
            if (!view)
                continue
            view.objectName = i === 0 ? "gForcePlot" : "ecgPlot"
            view.title = plots[i].title
            // Both are always there: the page offers no way to add one back.
            view.closable = false
            view.showLegend = true
            view.plotter.showCursor = false
            view.yMin = -plots[i].range
            view.yMax = plots[i].range
            view.bodyHeight = Qt.binding(function () { return page.plotBodyHeight(plotter) })
            views.push(view)
        }
        plotViews = views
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
