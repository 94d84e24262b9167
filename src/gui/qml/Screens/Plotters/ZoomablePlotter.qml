import QtQuick 2.15
import QtCharts 2.15
import Material 0.3

// The chart of a line plot view: time and sample axes, rubber-band zoom or
// annotation marking, wheel scrolling, touch pan and pinch, a centre cursor
// and annotation labels.
ChartView {
    id: chart

    property alias xAxisTime: timeAxis
    property alias xAxisSample: sampleAxis
    property alias annotationsModel: annotationRepeater.model
    property int scrollSpeed: 2
    property bool showCursor: true
    property bool annotationMode: false
    // The measurement whose sample times the hover line shows.
    property var measurement: null

    signal zoomX(int from, int to)
    signal newAnnotation(int from, int to)
    signal moveX(bool forward)
    signal repositionAnnotations()
    signal setCenterSampleNumber(int sampleNumber)
    signal resetZoomX()

    legend.visible: false
    margins { top: 0; bottom: 0; left: 0; right: 0 }
    animationOptions: ChartView.NoAnimation
    antialiasing: true
    backgroundColor: "transparent"

    function oddTicks(t) {
        var n = Math.max(1, Math.floor(t))
        return (n > 1 && n % 2 === 0) ? n - 1 : n
    }

    function applyAxisScale(minSample, maxSample, startTime, maxTime) {
        timeAxis.min = startTime
        timeAxis.max = maxTime
        sampleAxis.min = minSample
        sampleAxis.max = maxSample
        repositionAnnotations()
    }

    function sampleAt(x) {
        return Math.round(chart.mapToValue(Qt.point(x, plotArea.y + 1), mapSeries).x)
    }

    function doZoom(x, y, width, height) {
        if (width <= 0 || height <= 0)
            return
        zoomX(sampleAt(x), sampleAt(x + width))
        repositionAnnotations()
    }

    function doZoomXIn() { zoomX(sampleAxis.min + 100, sampleAxis.max - 100) }
    function doZoomXOut() { zoomX(sampleAxis.min - 100, sampleAxis.max + 100) }

    onWidthChanged: repositionAnnotations()

    DateTimeAxis {
        id: timeAxis
        format: helper.getDateTimeFormat()
        tickCount: chart.oddTicks(chart.width / 200)
        visible: false
    }

    ValueAxis {
        id: sampleAxis
        tickCount: chart.oddTicks(chart.width / 150)
        labelFormat: "%i"
        visible: false
    }

    // Maps sample numbers to pixels for the labels; never shown.
    LineSeries {
        id: mapSeries
        axisX: sampleAxis
        // An axis of its own, so the chart adds no default y axis beside the view's.
        axisY: ValueAxis { visible: false }
        visible: false
    }

    Rectangle {
        id: cursorLine
        visible: chart.showCursor
        x: chart.plotArea.x + chart.plotArea.width / 2 - width / 2
        y: chart.plotArea.y
        width: Units.dp(2)
        height: chart.plotArea.height
        color: "red"
        opacity: 0.5
    }

    Rectangle {
        id: band
        visible: false
        color: "black"
        opacity: 0.4
    }

    Rectangle {
        id: hoverLine
        visible: mouse.containsMouse && chart.measurement !== null
        width: 1
        y: chart.plotArea.y
        height: chart.plotArea.height
        color: Theme.accentColor
        Label {
            id: hoverText
            anchors { left: parent.right; top: parent.top; leftMargin: Units.dp(4) }
            color: Theme.accentColor
        }
    }

    Repeater {
        id: annotationRepeater
        model: []
        delegate: PlotLabel {
            plotter: chart
            series: mapSeries
            xValue: modelData.sampleNumber
            widthInSamples: modelData.length !== undefined ? modelData.length : 2
            text: modelData.text !== undefined ? modelData.text : ""
            color: modelData.color !== undefined ? modelData.color : ""
            icon: modelData.icon !== undefined ? modelData.icon : ""
            showAcronym: false
            isDeletable: false
            showVerticalLabel: false
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        property real startX: 0
        property real startY: 0
        property bool xOnly: false

        onWheel: {
            if (wheel.modifiers & Qt.ControlModifier) {
                if (wheel.angleDelta.y > 0)
                    chart.doZoomXIn()
                else
                    chart.doZoomXOut()
            } else if (wheel.modifiers & Qt.ShiftModifier) {
                chart.scrollUp(wheel.angleDelta.y > 0 ? chart.scrollSpeed : -chart.scrollSpeed)
            } else {
                chart.moveX(wheel.angleDelta.y > 0)
            }
        }
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                chart.resetZoomX()
                return
            }
            startX = Math.max(chart.plotArea.x, Math.min(mouse.x, chart.plotArea.x + chart.plotArea.width))
            startY = Math.max(chart.plotArea.y, Math.min(mouse.y, chart.plotArea.y + chart.plotArea.height))
            xOnly = chart.annotationMode || (mouse.modifiers & Qt.ControlModifier)
            band.x = startX
            band.y = xOnly ? chart.plotArea.y : startY
            band.width = 0
            band.height = xOnly ? chart.plotArea.height : 0
            band.visible = true
        }
        onPositionChanged: {
            var x = Math.max(chart.plotArea.x, Math.min(mouse.x, chart.plotArea.x + chart.plotArea.width))
            if (band.visible) {
                var y = Math.max(chart.plotArea.y, Math.min(mouse.y, chart.plotArea.y + chart.plotArea.height))
                band.x = Math.min(startX, x)
                band.width = Math.abs(x - startX)
                if (!xOnly) {
                    band.y = Math.min(startY, y)
                    band.height = Math.abs(y - startY)
                }
            }
            hoverLine.x = x
            if (chart.measurement)
                hoverText.text = commonScripts.getFormattedDateTime(
                            chart.measurement.getSampleDateTime(chart.sampleAt(x)))
        }
        onReleased: {
            if (!band.visible)
                return
            band.visible = false
            if (band.width <= 0 || band.height <= 0)
                return
            if (chart.annotationMode)
                chart.newAnnotation(chart.sampleAt(band.x), chart.sampleAt(band.x + band.width))
            else
                chart.doZoom(band.x, band.y, band.width, band.height)
        }
    }
}
