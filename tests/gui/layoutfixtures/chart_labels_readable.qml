import QtQuick 2.15
import QtQuick.Window 2.15
import QtCharts 2.15

// The same axis with room for its labels, a title and an axis title.
Window {
    width: 640; height: 300; visible: true
    ChartView {
        anchors.fill: parent
        title: "Histogram"
        legend.visible: false
        ValueAxis { id: x; min: 40; max: 200; tickCount: 9; labelFormat: "%d"; titleText: "Heart Rate [bpm]" }
        ValueAxis { id: y; min: 0; max: 1; titleText: "Distribution" }
        LineSeries { axisX: x; axisY: y; XYPoint { x: 60; y: 0.5 } XYPoint { x: 180; y: 0.25 } }
    }
}
