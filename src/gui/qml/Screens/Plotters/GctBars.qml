import QtQuick 2.15
import QtCharts 2.15
import Material 0.3
import TrackEnum 1.0

// Ground contact times of a run: each foot's contacts as labelled points
// joined by a line, with stride rate and flight time on the right axes; the
// raw rates and the feet's own acceleration and rotation in expert mode.
// The entry's devices are the kit, its left and its right sensor.
ResizablePlotterItem {
    id: view
    objectName: "gctBars"

    readonly property bool expert: typeof mainWindow !== "undefined" && mainWindow.expertMode === true
    readonly property string kitSerial: modelEntry ? String(modelEntry.deviceSerials[0]) : ""
    readonly property string leftSerial: modelEntry ? String(modelEntry.deviceSerials[1]) : ""
    readonly property string rightSerial: modelEntry ? String(modelEntry.deviceSerials[2]) : ""
    readonly property int yTicks: Math.max(2, Math.floor(chart.plotArea.height / 50))
    // The series of each foot: the points and the line through the same points.
    readonly property var leftSeries: [gctLeft, gctLeftLine]
    readonly property var rightSeries: [gctRight, gctRightLine]
    // The filtered stride rate and flight time, as shown beside the contacts.
    readonly property var rateSeries: strideRate
    readonly property var flightSeries: flightTime

    title: qsTr("Ground Contact Time")
    showHeader: false
    closable: false
    height: Units.dp(420)
    plotter: chart

    Label {
        id: heading
        anchors { left: parent.left; leftMargin: Units.dp(8); top: parent.top }
        text: view.title
        style: "subheading"
    }

    ZoomablePlotter {
        id: chart
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: parent.bottom }
        measurement: view.measurementObject

        ValueAxis { id: gctAxis; titleText: qsTr("GCT [ms]"); min: 70; max: 200; labelFormat: "%i"; tickCount: view.yTicks }
        ValueAxis { id: rateAxis; titleText: qsTr("Stride Rate [steps/s]"); min: 2; max: 8; labelFormat: "%.1f"; tickCount: view.yTicks }
        ValueAxis { id: flightAxis; titleText: qsTr("Flight Time [ms]"); min: 70; max: 200; labelFormat: "%i"; tickCount: view.yTicks }
        ValueAxis {
            id: accAxis
            titleText: qsTr("Acceleration [g]")
            min: -16
            max: 16
            labelFormat: "%i"
            tickCount: view.yTicks
            visible: view.expert
        }
        ValueAxis {
            id: gyrAxis
            titleText: qsTr("Rotation [deg/s]")
            min: -2000
            max: 2000
            labelFormat: "%i"
            tickCount: view.yTicks
            visible: view.expert
        }

        ScatterSeries {
            id: gctLeft
            name: qsTr("GCT Left [ms]")
            axisY: gctAxis
            color: "#00bcd4"
            borderColor: "#00bcd4"
            markerShape: ScatterSeries.MarkerShapeRectangle
            markerSize: Units.dp(10)
            pointLabelsFormat: "@yPoint"
            pointLabelsVisible: true
            onVisibleChanged: gctLeftLine.visible = visible
        }
        LineSeries { id: gctLeftLine; name: gctLeft.name; axisY: gctAxis; color: "#00bcd4"; width: Units.dp(3) }
        ScatterSeries {
            id: gctRight
            name: qsTr("GCT Right [ms]")
            axisY: gctAxis
            color: "#7b60ca"
            borderColor: "#7b60ca"
            markerShape: ScatterSeries.MarkerShapeCircle
            markerSize: Units.dp(10)
            pointLabelsFormat: "@yPoint"
            pointLabelsVisible: true
            onVisibleChanged: gctRightLine.visible = visible
        }
        LineSeries { id: gctRightLine; name: gctRight.name; axisY: gctAxis; color: "#7b60ca"; width: Units.dp(3) }
        LineSeries {
            id: strideRateRaw
            name: qsTr("Stride Rate Raw [steps/s]")
            axisYRight: rateAxis
            color: "orange"
            width: Units.dp(3)
            visible: view.expert
        }
        LineSeries { id: strideRate; name: qsTr("Stride Rate [steps/s]"); axisYRight: rateAxis; color: "red"; width: Units.dp(3) }
        LineSeries {
            id: flightTimeRaw
            name: qsTr("Flight Time Raw [ms]")
            axisYRight: flightAxis
            color: "blue"
            width: Units.dp(3)
            visible: view.expert
        }
        LineSeries { id: flightTime; name: qsTr("Flight Time [ms]"); axisYRight: flightAxis; color: "green"; width: Units.dp(3) }
        LineSeries { id: accLeft; name: qsTr("Acc. Z Left"); axisYRight: accAxis; visible: view.expert }
        LineSeries { id: accRight; name: qsTr("Acc. Z Right"); axisYRight: accAxis; visible: view.expert }
        LineSeries { id: gyrLeft; name: qsTr("Gyr. Y Left"); axisYRight: gyrAxis; visible: view.expert }
        LineSeries { id: gyrRight; name: qsTr("Gyr. Y Right"); axisYRight: gyrAxis; visible: view.expert }
    }

    Component.onCompleted: {
        if (typeof registerXYseries !== "function" || !modelEntry)
            return
        var plots = [{ series: leftSeries, device: kitSerial, track: TrackIDs.DSP_GROUND_CONTACT_TIME_LEFT },
                     { series: rightSeries, device: kitSerial, track: TrackIDs.DSP_GROUND_CONTACT_TIME_RIGHT },
                     { series: strideRate, device: kitSerial, track: TrackIDs.DSP_STRIDE_RATE_FILTERED },
                     { series: flightTime, device: kitSerial, track: TrackIDs.DSP_FLIGHT_TIME_FILTERED }]
        // The raw tracks are asked for only where they are shown.
        if (expert)
            plots = plots.concat([{ series: strideRateRaw, device: kitSerial, track: TrackIDs.DSP_STRIDE_RATE },
                                  { series: flightTimeRaw, device: kitSerial, track: TrackIDs.DSP_FLIGHT_TIME },
                                  { series: accLeft, device: leftSerial, track: TrackIDs.MPU9250_ACC_Z_RAW },
                                  { series: accRight, device: rightSerial, track: TrackIDs.MPU9250_ACC_Z_RAW },
                                  { series: gyrLeft, device: leftSerial, track: TrackIDs.DSP_GYR_Y_COMP },
                                  { series: gyrRight, device: rightSerial, track: TrackIDs.DSP_GYR_Y_COMP }])
        for (var i = 0; i < plots.length; ++i)
            registerXYseries(view, plots[i].series, plots[i].device, plots[i].track, true, 0, 0, 1)
    }
}
