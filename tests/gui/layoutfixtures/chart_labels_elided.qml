import QtQuick 2.15
import QtQuick.Window 2.15
import QtCharts 2.15

// A heart-rate histogram's axis of nine labels in a chart too narrow for them.
Window {
    width: 300; height: 220; visible: true
    ChartView {
        anchors.fill: parent
        legend.visible: false
        ValueAxis { id: x; min: 40; max: 200; tickCount: 9; labelFormat: "%d" }
        ValueAxis { id: y; min: 0; max: 1 }
        LineSeries { axisX: x; axisY: y; XYPoint { x: 60; y: 0.5 } XYPoint { x: 180; y: 0.25 } }
    }
}
