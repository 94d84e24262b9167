import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtCharts 2.15
import Material 0.3
import PlotterTypes 1.0
import TrackEnum 1.0
import VelorTrackEnum 1.0
import "../.."
import "../Plotters"

// The time plot of a kit's processed tracks over the whole measurement, an
// activity-class bar under it, and marking of unreliable heart-rate stretches.
Item {
    id: detail
    objectName: "detailDataPlot"

    readonly property var measurementObj: visWindow.measurementObj
    readonly property string deviceSerial: visWindow.deviceSerial
    readonly property int oneDay: 24 * 3600 * 64
    property bool activitiesShown: false
    // Points of the processed tracks now drawn (replacing points does not
    // announce a new count, so this is asked, not bound).
    function plottedPoints() {
        return counts.count + energy.count + speed.count + heartRate.count + restingHr.count
    }
    property var activityClasses: []
    readonly property bool expert: typeof expertMode !== "undefined" && expertMode

    function loadStretches() {
        var stretches = measurementObj.getAnnotationsQml(deviceSerial, TrackIDs.USER_TAG_ONE)
        frame.sidebarAnnotations.model = stretches
        plot.plotter.annotationsModel = stretches
        plot.plotter.repositionAnnotations()
        console.log("we got " + stretches.length + " annotations")
    }

    function insertStretch(from, to) {
        measurementObj.insertUserAnnotationQml(deviceSerial, TrackIDs.USER_TAG_ONE, from,
                                               { color: "#88888888", length: to - from })
        console.log("insert one")
        loadStretches()
        frame.smoothTransitionToSampleNumber(from)
    }

    function stamp(sample) {
        var text = commonScripts.getFormattedDateTime(measurementObj.getSampleDateTime(sample))
        return text.substring(0, text.length - 3)
    }

    // Each value axis keeps its end (counts 900, energy and heart rate 225, speed 5) unless a processed
    // line on it reaches higher: it then grows in steps that keep its labels on whole numbers, so no
    // such line leaves the plot's top. The belt's raw values (expert mode) do not widen it: a belt's
    // glitch would flatten every line on the axis.
    function fitAxis(axis, lines, end, step) {
        var top = 0
        for (var s = 0; s < lines.length; ++s) {
            if (!lines[s].visible)
                continue
            for (var i = 0; i < lines[s].count; ++i)
                top = Math.max(top, lines[s].at(i).y)
        }
        axis.max = Math.max(end, Math.ceil(top / step) * step)
    }
    function fitCountsAxis() { fitAxis(countsAxis, [counts], 900, 90) }
    function fitEnergyAxis() { fitAxis(energyAxis, [energy, heartRate, restingHr], 225, 45) }
    function fitSpeedAxis() { fitAxis(speedAxis, [speed], 5, 5) }

    // Rebuilt from the "Activities" points while the window is a day or less; a wider
    // window clears it, since its cells would no longer match what the plot shows.
    function rebuildActivities() {
        if (frame.detailRangeLength > oneDay) {
            activityClasses = []
            return
        }
        var classes = []
        for (var i = 0; i < activities.count; ++i)
            classes.push(Math.round(activities.at(i).y))
        activityClasses = classes
        activitiesShown = true
    }

    // The plot's series, registered here: completion handlers run in no fixed order, and the
    // window set below must find them registered.
    function registerSeries() {
            var serial = detail.deviceSerial
            frame.registerPlotter(plot, 2, PlotterTypes.KLineSeriesType, serial)
            frame.registerXYseries(plot, counts, serial, VelorTracks.DSP_VELOR_COUNTS_RELEVANT, true, 10, 0, 1)
            frame.registerXYseries(plot, activities, serial, VelorTracks.DSP_VELOR_CLASS_60s, true, 0, 0, 1)
            frame.registerXYseries(plot, energy, serial, VelorTracks.DSP_VELOR_TOTAL_EE, true, 0, 0, 1)
            frame.registerXYseries(plot, speed, serial, VelorTracks.DSP_VELOR_SPEED, true, 10, 0, 1)
            frame.registerXYseries(plot, heartRate, serial, VelorTracks.DSP_VELOR_HEARTRATE_AVG_2s, true, 300, 0, 1)
            frame.registerXYseries(plot, restingHr, serial, VelorTracks.DSP_VELOR_HEARTRATE_RESTING_HR, true, 0, 0, 1)
            if (detail.expert)
                frame.registerXYseries(plot, rawHr, serial, TrackIDs.BLE_HEARTRATE, true, 10, 0, 1)
        
    }

    Component.onCompleted: {
        if (!measurementObj)
            return
        registerSeries()
        visWindow.registerPlotterController(frame)
        frame.setMinMaxSampleNumber(measurementObj.MinSample, measurementObj.MaxSample)
        frame.plotterBar.previewTrackIDs = [VelorTracks.DSP_VELOR_TOTAL_EE]
        frame.plotterBar.previewTrackDevices = [deviceSerial]
        frame.plotterBar.previewSeriesColors = ["#00bcd4"]
        frame.plotterBar.loadPreviewSeries()
        var length = measurementObj.MaxSample - measurementObj.MinSample
        frame.setDetailLength(length)
        frame.setCenterSampleNumber(measurementObj.MinSample + Math.floor(length / 2), false)
        plot.plotter.newAnnotation.connect(insertStretch)
        loadStretches()
    }

    PlotterController {
        id: frame
        anchors.fill: parent
        deviceSerial: detail.deviceSerial
        annotationsDevice: detail.deviceSerial
        zoomLevels: [2000000, 1500000, 1000000, 500000, 100000]
        detailRangeLength: 1000000
        autoscaleY: false
        autoscaleYGlobal: false
        // A week at 64 Hz is millions of samples: the lines get as many points as the plot has pixels.
        automaticDownsampling: true
        sidebarZoomControls.visible: false
        sidebarKitName.visible: true
        plotterBar.useXZoomControls: true
        plotterBar.usePlayerControls: false
        plotterBar.useMsPrecision: false
        sidebarAnnotations.visible: true
        sidebarAnnotations.title: qsTr("Invalid HR")
        sidebarAnnotations.delegate: Row {
            spacing: Units.dp(4)
            Label {
                text: detail.stamp(modelData.sampleNumber) + " - "
                      + detail.stamp(modelData.sampleNumber + (modelData.length || 0))
                MouseArea { anchors.fill: parent; onClicked: frame.smoothTransitionToSampleNumber(modelData.sampleNumber) }
            }
            IconButton {
                iconName: "content/delete_sweep"
                size: Units.dp(16)
                onClicked: {
                    measurementObj.deleteUserAnnotationQml(detail.deviceSerial, TrackIDs.USER_TAG_ONE,
                                                           modelData.sampleNumber)
                    detail.loadStretches()
                }
            }
        }
        customElement: Column {
            Label { text: qsTr("Cursor Mode"); style: "subheading" }
            ExclusiveGroup { id: cursorMode }
            RadioButton { text: qsTr("Zoom Rectangle"); checked: true; exclusiveGroup: cursorMode
                          onCheckedChanged: if (checked) plot.plotter.annotationMode = false }
            RadioButton { text: qsTr("Mark HR Invalid"); exclusiveGroup: cursorMode
                          onCheckedChanged: if (checked) plot.plotter.annotationMode = true }
            Button {
                text: qsTr("Reprocess Kit")
                onClicked: {
                    kitInMeasurementModel.resetKitProcessed(visWindow.selectedKitID)
                    visWindow.close()
                }
            }
        }

        content: [
            ResizablePlotterItem {
                id: plot
                showHeader: false
                closable: false
                height: Units.dp(420)
                plotter: chart

                ZoomablePlotter {
                    id: chart
                    anchors { left: parent.left; right: parent.right; top: parent.top; bottom: activityBar.top }
                    measurement: detail.measurementObj

                    ValueAxis { id: countsAxis; min: 0; max: 900; titleText: qsTr("Counts [-]"); labelFormat: "%i"
                                tickCount: 10; minorTickCount: 1 }
                    ValueAxis { id: energyAxis; min: 0; max: 225; labelFormat: "%i"; tickCount: 10; minorTickCount: 1
                                titleText: qsTr("Total Energy [kJ/min]") + ", " + qsTr("Heart Rate [bpm]") }
                    // Ten ticks on 0 to 5 fall between whole numbers: six ticks label each one.
                    // The left axes draw the grid; this one would cross it with lines of its own.
                    ValueAxis { id: speedAxis; min: 0; max: 5; titleText: qsTr("Speed [m/s]"); labelFormat: "%i"
                                tickCount: 6; minorTickCount: 1; gridVisible: false; minorGridVisible: false }
                    ValueAxis { id: classAxis; min: 0; max: 8; visible: false }

                    LineSeries { id: counts; name: qsTr("Counts"); axisY: countsAxis; color: "darkorange"
                                 onPointsReplaced: detail.fitCountsAxis() }
                    ScatterSeries { id: activities; name: qsTr("Activities"); axisY: classAxis; markerSize: 0
                                    onPointsReplaced: detail.rebuildActivities() }
                    LineSeries { id: energy; name: qsTr("Total Energy"); axisY: energyAxis; onPointsReplaced: detail.fitEnergyAxis() }
                    LineSeries { id: speed; name: qsTr("Speed"); axisYRight: speedAxis; onPointsReplaced: detail.fitSpeedAxis() }
                    LineSeries { id: heartRate; name: qsTr("Heart Rate"); axisY: energyAxis; onPointsReplaced: detail.fitEnergyAxis() }
                    LineSeries { id: restingHr; name: qsTr("Minimum Heart Rate"); axisY: energyAxis
                                 onPointsReplaced: detail.fitEnergyAxis() }
                    LineSeries { id: rawHr; name: qsTr("Heart Rate Raw"); axisY: energyAxis; visible: detail.expert }
                }

                Rectangle {
                    id: activityBar
                    visible: activities.visible
                    anchors { bottom: parent.bottom; left: parent.left; right: parent.right }
                    height: Units.dp(60)
                    border { color: "#CCCCCC"; width: Units.dp(2) }
                    Label {
                        anchors.centerIn: parent
                        visible: detail.activityClasses.length === 0
                        text: qsTr("Zoom in to show activities")
                    }
                    Row {
                        x: chart.plotArea.x
                        width: chart.plotArea.width
                        height: parent.height
                        Repeater {
                            model: detail.activityClasses
                            delegate: Rectangle {
                                width: chart.plotArea.width / Math.max(1, detail.activityClasses.length)
                                height: parent.height
                                color: dashboardColors[modelData % 9]
                                readonly property var dashboardColors: ["transparent", "lightsteelblue", "dodgerblue",
                                    "deepskyblue", "yellowgreen", "darkorange", "mediumslateblue", "crimson", "red"]
                                opacity: cellMouse.containsMouse ? 0.9 : 1
                                MouseArea { id: cellMouse; anchors.fill: parent; hoverEnabled: true }
                                Label {
                                    visible: cellMouse.containsMouse
                                    anchors { bottom: parent.top; horizontalCenter: parent.horizontalCenter }
                                    text: helper.getActivityClassName(modelData % 9)
                                }
                            }
                        }
                    }
                }

            }
        ]
    }
}
