import QtQuick 2.15
import QtQuick.Window 2.15
import QtCharts 2.15

// A line plot view of one device: a y axis and one line series per track,
// registered with the plotter page, which fills them.
ResizablePlotterItem {
    id: view

    // [{ name: series name, track: track id }, ...]
    property var seriesSpecs: []
    property string yTitle: ""
    property real yMin: -16
    property real yMax: 16
    property bool useTimeAxis: false
    // The series' names on the chart.
    property bool showLegend: false
    readonly property var seriesList: createdSeries
    property var createdSeries: []

    plotter: chart

    ZoomablePlotter {
        id: chart
        anchors.fill: parent
        measurement: view.measurementObject
        legend.visible: view.showLegend
        legend.alignment: Qt.AlignTop

        ValueAxis {
            id: yAxis
            titleText: view.yTitle
            min: view.yMin
            max: view.yMax
        }
    }

    Component.onCompleted: {
        // OpenGL series only where the scene is drawn with OpenGL.
        var openGL = GraphicsInfo.api === GraphicsInfo.OpenGL
        var made = []
        for (var i = 0; i < seriesSpecs.length; ++i) {
            var series = chart.createSeries(ChartView.SeriesTypeLine, seriesSpecs[i].name, chart.xAxisSample, yAxis)
            series.useOpenGL = openGL
            made.push(series)
            if (typeof registerXYseries === "function")
                registerXYseries(view, series, view.deviceSerial, seriesSpecs[i].track, useTimeAxis, 0, 0, 1)
        }
        createdSeries = made
    }
}
