import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.15
import Material 0.3
import TrackEnum 1.0
import VelorKitAttributeEnum 1.0
import "../.."

// Summary charts of a soldier's days: weekly summary and trend, hourly
// statistics, activities and heart-rate analysis of the selected range.
Item {
    id: dashboard
    objectName: "dashboard"

    property var measurementObj: visWindow.measurementObj
    readonly property string kitID: visWindow.selectedKitID
    readonly property string deviceSerial: visWindow.deviceSerial
    // The statistics come from the VELOR kit model; a build without them says so.
    readonly property bool statisticsAvailable: typeof kitInMeasurementModel.getActivitiesSummary === "function"
    property var dailyStats: ({})
    property string displayRange: "unset"
    property string displayRangeString: ""
    property bool hasPressureTracks: false
    property var summaryRows: []
    readonly property int paeeSumActivityClassIndex: 18
    readonly property var classColors: ["transparent", "lightsteelblue", "dodgerblue", "deepskyblue", "yellowgreen",
        "darkorange", "mediumslateblue", "crimson", "red"]
    readonly property var zoneColors: ["transparent", "cornflowerblue", "gold", "darkorange", "darkviolet", "firebrick"]
    property var zonesHisto: [0, 0, 0, 0, 0, 0]

    function columnColor(column) { return classColors[(column - 2) % 9] }
    // A legend's duration as its slice has it: under an hour to the second, so a slice a short
    // recording fills is never told as "0m" beside the pie.
    function legendDuration(seconds) {
        return commonScripts.secsToHMString(seconds, seconds < 3600 ? 3 : 2)
    }
    function hoursMinutes(minutes) {
        var m = Math.round(minutes)
        return Math.floor(m / 60) + "h " + (m % 60) + "m"
    }
    function rangeValue(column) {
        var data = dailyStats.data ? dailyStats.data[displayRange] : undefined
        return data && data[String(column)] !== undefined ? Number(data[String(column)]) : 0
    }

    onMeasurementObjChanged: if (measurementObj) showMeasurement()
    onDisplayRangeChanged: updateRange()

    function showMeasurement() {
        if (!statisticsAvailable || kitID === "")
            return
        hasPressureTracks = kitInMeasurementModel.hasDataForTrack(kitID, TrackIDs.MS5637_PRESS)
        displayRange = "totals"
        dailyStats = kitInMeasurementModel.getActivitiesSummary(measurementObj, kitID)
        byTime.clear()
        byPaee.clear()
        for (var c = 1; c <= 8; ++c) {
            addSlice(byTime, 2 + c, c)
            addSlice(byPaee, 20 + c, c)
        }
        var rows = []
        var keys = Object.keys(dailyStats.data || {}).filter(function (k) { return k !== "totals" })
        keys.sort(function (a, b) { return Number(a) - Number(b) })
        keys.push("totals")
        trendEnergy.clear(); trendDistance.clear(); trendHr.clear()
        trendEnergyDots.clear(); trendDistanceDots.clear(); trendHrDots.clear()
        for (var i = 0; i < keys.length; ++i) {
            var d = dailyStats.data[keys[i]] || {}
            var hr = (dailyStats.hrMinMax || {})[keys[i]] || {}
            var row = { key: keys[i], energy: Math.round(Number(d["31"] || 0)), paee: Math.round(Number(d["30"] || 0)),
                        active: hoursMinutes(Number(d["0"] || 0)), hrTime: hoursMinutes(Number(d["1"] || 0)),
                        distance: Math.round(Number(d["29"] || 0)),
                        ascent: Math.round(Number(d["32"] || 0)), descent: Math.abs(Math.round(Number(d["33"] || 0))),
                        hrMin: Math.round(Number(hr.min || 0)), hrMax: Math.round(Number(hr.max || 0)),
                        label: keys[i] === "totals" ? qsTr("Total")
                                                    : Qt.formatDate(new Date(Number(keys[i]) * 1000), helper.getDateFormat()) }
            rows.push(row)
            if (keys[i] !== "totals") {
                var t = Number(keys[i]) * 1000
                trendEnergy.append(t, row.energy); trendEnergyDots.append(t, row.energy)
                trendDistance.append(t, row.distance); trendDistanceDots.append(t, row.distance)
                trendHr.append(t, row.hrMin); trendHrDots.append(t, row.hrMin)
            }
        }
        summaryRows = rows
        var days = keys.length - 1
        if (days === 1) {
            var only = Number(keys[0]) * 1000
            trendX.min = new Date(only - 24 * 3600000)
            trendX.max = new Date(only + 24 * 3600000)
            trendX.tickCount = 3
        } else if (days > 1) {
            trendX.min = new Date(Number(keys[0]) * 1000 - 3 * 3600000)
            trendX.max = new Date(Number(keys[days - 1]) * 1000 + 3 * 3600000)
            trendX.tickCount = days
        }
        summaryList.currentIndex = rows.length - 1
    }

    function addSlice(pie, column, activityClass) {
        var slice = pie.append(helper.getActivityClassName(activityClass), rangeValue(column))
        slice.color = columnColor(column)
    }

    function selectRow(index) {
        var row = summaryRows[index]
        if (!row)
            return
        displayRangeString = row.label
        displayRange = row.key
        for (var p = 0; p < 2; ++p) {
            var pie = p === 0 ? byTime : byPaee
            var any = false
            // Slice s shows class s + 1: its minutes column (3 + s) or its PAEE-sum column.
            for (var s = 0; s < pie.count; ++s) {
                var slice = pie.at(s)
                slice.value = rangeValue((p === 0 ? 3 : 3 + paeeSumActivityClassIndex) + s)
                any = any || slice.value > 0
            }
            pie.size = any ? 0.8 : 0
        }
    }

    // The zone slices exist before the first range is shown, whichever of the
    // pie and the measurement is complete first.
    function ensureZoneSlices() {
        for (var z = zonesPie.count + 1; z <= 5; ++z) {
            var slice = zonesPie.append(helper.hrZoneString(z), 0)
            slice.color = zoneColors[z]
            slice.labelFont.pixelSize = Units.dp(12)
        }
    }

    function updateRange() {
        if (!statisticsAvailable || !measurementObj || displayRange === "unset")
            return
        var totals = displayRange === "totals"
        var from = totals ? measurementObj.MinSample : Number(dailyStats.samples[displayRange].from)
        var to = totals ? measurementObj.MaxSample : Number(dailyStats.samples[displayRange].to)
        var dayNumber = totals ? 0 : summaryList.currentIndex + 1
        var hourly = kitInMeasurementModel.getHourlyStats(measurementObj, deviceSerial, dayNumber)
        hourDistance.clear(); hourHr.clear(); hourActive.clear()
        for (var h = 0; h < 24; ++h) {
            hourDistance.append(h, Math.max(1, Math.round(Number(hourly.distances[String(h)] || 0))))
            hourHr.append(h, Number(hourly.hrValidRatio[String(h)] || 0))
            hourActive.append(h, Number(hourly.activityRatio[String(h)] || 0))
        }
        var histo = kitInMeasurementModel.getHrHistogram(measurementObj, deviceSerial, from, to)
        var bins = Object.keys(histo).sort(function (a, b) { return Number(a) - Number(b) })
        histogramLine.clear()
        var largest = 0
        for (var b = 0; b < bins.length; ++b) {
            histogramLine.append(Number(bins[b]), Number(histo[bins[b]]))
            largest = Math.max(largest, Number(histo[bins[b]]))
        }
        if (largest > 0)
            histogramY.max = Math.ceil(5 * largest) / 5
        ensureZoneSlices()
        var zones = kitInMeasurementModel.getHrZonesHistogram(measurementObj, kitID, from, to)
        var counts = []
        var anyZone = false
        for (var z = 0; z <= 5; ++z) {
            counts.push(Number(zones[String(z)] || 0))
            if (z > 0) {
                zonesPie.at(z - 1).value = counts[z]
                anyZone = anyZone || counts[z] > 0
            }
        }
        zonesHisto = counts
        zonesPie.size = anyZone ? 0.8 : 0
    }

    Component.onCompleted: visWindow.registerPlotterController(frame)

    PlotterController {
        id: frame
        anchors.fill: parent
        showContent: false
        plotterBar.hideBottomBar: true
        sidebarZoomControls.visible: false
        sidebarKitName.visible: true
        sidebarAnnotations.visible: true
        sidebarAnnotations.title: qsTr("Soldier Information")
        sidebarAnnotations.model: dashboard.statisticsAvailable && dashboard.kitID !== "" ? soldierRows() : []
        sidebarAnnotations.delegate: RowLayout {
            width: parent ? parent.width : 0
            // A value longer than the room beside its name takes a second line.
            Label { text: modelData.key }
            Label {
                Layout.fillWidth: true
                text: modelData.value
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
            }
        }

        function soldierRows() {
            var kit = dashboard.kitID
            var gender = kitInMeasurementModel.getKitAttributeQML(kit, VelorKitAttribute.ATTR_GENDER)
            return [
                // As the processing counts it: female only when entered so, an empty gender as male
                // (said to be assumed, as the user never entered it).
                { key: qsTr("Gender"), value: String(gender) === "female" ? qsTr("Female")
                                            : String(gender) === "" ? qsTr("Male (assumed)") : qsTr("Male") },
                { key: qsTr("Age"), value: kitInMeasurementModel.getAge(kit).value + " " + qsTr("years") },
                { key: qsTr("Weight"), value: kitInMeasurementModel.getWeight(kit).value + " kg" },
                { key: qsTr("Height"), value: kitInMeasurementModel.getHeight(kit).value + " cm" },
                { key: qsTr("Minimum HR"), value: kitInMeasurementModel.getRestingHR(kit).value + " bpm" },
                { key: qsTr("Maximum HR"), value: kitInMeasurementModel.getMaxHR(kit).value + " bpm" },
                { key: qsTr("Resting Energy"), value: kitInMeasurementModel.getREE(kit).toFixed(1) + " kJ/min" }
            ]
        }
    }

    Label {
        visible: !dashboard.statisticsAvailable
        anchors.centerIn: parent
        text: qsTr("Kit statistics are not available in this build.")
        style: "title"
    }

    Flickable {
        id: body
        visible: dashboard.statisticsAvailable
        // Below the frame's title bar, beside its side bar.
        anchors { fill: parent; rightMargin: frame.sidebar.width; topMargin: frame.header ? frame.header.height : 0 }
        contentHeight: grid.height
        clip: true

        readonly property int perRow: Math.max(1, Math.floor(width / Units.dp(600)))
        readonly property real cardWidth: Math.min(Units.dp(800), width / perRow - Units.dp(16))

        Flow {
            id: grid
            width: body.width
            spacing: Units.dp(8)
            padding: Units.dp(8)

            Card {
                width: body.cardWidth; height: Units.dp(330)
                Label { id: summaryTitle; text: qsTr("Weekly Summary"); style: "title"; x: Units.dp(8); y: Units.dp(8) }
                ListView {
                    id: summaryList
                    anchors { fill: parent; topMargin: Units.dp(40); margins: Units.dp(8) }
                    clip: true
                    model: dashboard.summaryRows
                    header: Row {
                        Repeater {
                            model: [qsTr("Range"), qsTr("Energy"), qsTr("PAEE"), qsTr("Active"), qsTr("HR Time"),
                                qsTr("Distance")].concat(dashboard.hasPressureTracks ? [qsTr("Altitude Diff")] : [])
                                .concat([qsTr("HR Min"), qsTr("HR Max")])
                            delegate: Label { width: summaryList.width / 9; text: modelData; font.bold: true }
                        }
                    }
                    delegate: Rectangle {
                        width: summaryList.width
                        height: Units.dp(24)
                        color: ListView.isCurrentItem ? "#DDE7F0" : "transparent"
                        Row {
                            Repeater {
                                model: [modelData.label, modelData.energy + " kJ", modelData.paee + " kJ",
                                    modelData.active, modelData.hrTime, modelData.distance + " m"]
                                    .concat(dashboard.hasPressureTracks ? ["↑" + modelData.ascent + " / " + "↓" + modelData.descent] : [])
                                    .concat([modelData.hrMin === 0 ? " - " : modelData.hrMin + " bpm",
                                             modelData.hrMax === 0 ? " - " : modelData.hrMax + " bpm"])
                                delegate: Label { width: summaryList.width / 9; text: modelData }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: summaryList.currentIndex = index
                        }
                    }
                    onCurrentIndexChanged: dashboard.selectRow(currentIndex)
                }
            }

            Card {
                width: body.cardWidth; height: Units.dp(330)
                ChartView {
                    anchors { left: parent.left; right: parent.right; top: parent.top; bottom: trendLegend.top }
                    title: qsTr("Weekly Trend")
                    // The chart's own legend would also list the day points, which have no names.
                    legend.visible: false
                    antialiasing: true
                    DateTimeAxis { id: trendX; format: helper.getDateFormat(); gridVisible: false }
                    ValueAxis { id: trendLeft; min: 0; max: 50000; tickCount: 6; labelFormat: "%i"
                                titleText: qsTr("Energy [kJ], Distance [m]") }
                    ValueAxis { id: trendRight; min: 30; max: 80; tickCount: 6; labelFormat: "%i"
                                titleText: qsTr("Heart Rate [bpm]") }
                    SplineSeries { id: trendEnergy; name: qsTr("Energy [kJ]"); axisX: trendX; axisY: trendLeft }
                    SplineSeries { id: trendDistance; name: qsTr("Distance [m]"); axisX: trendX; axisY: trendLeft }
                    SplineSeries { id: trendHr; name: qsTr("HR Min [bpm]"); axisX: trendX; axisYRight: trendRight }
                    ScatterSeries { id: trendEnergyDots; color: trendEnergy.color; axisX: trendX; axisY: trendLeft }
                    ScatterSeries { id: trendDistanceDots; color: trendDistance.color; axisX: trendX; axisY: trendLeft }
                    ScatterSeries { id: trendHrDots; color: trendHr.color; axisX: trendX; axisYRight: trendRight }
                }
                Flow {
                    id: trendLegend
                    objectName: "trendLegend"
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom
                              leftMargin: Units.dp(16); rightMargin: Units.dp(16); bottomMargin: Units.dp(8) }
                    spacing: Units.dp(16)
                    Repeater {
                        model: [trendEnergy, trendDistance, trendHr]
                        Row {
                            spacing: Units.dp(6)
                            Rectangle {
                                width: Units.dp(12); height: width; radius: width / 2
                                anchors.verticalCenter: parent.verticalCenter
                                color: modelData.color
                            }
                            Label { objectName: "trendLegendName"; text: modelData.name }
                        }
                    }
                }
            }

            Card {
                width: body.cardWidth; height: Units.dp(330)
                ChartView {
                    anchors.fill: parent
                    title: qsTr("Hourly Statistics") + " " + dashboard.displayRangeString
                    antialiasing: true
                    animationOptions: ChartView.SeriesAnimations
                    // 0 to 22 in twelve ticks: a label every two hours, each on a whole hour.
                    ValueAxis { id: hourX; min: 0; max: 22; tickCount: 12; labelFormat: "%2d:00"; gridVisible: false }
                    LogValueAxis { id: hourLog; min: 1; max: 10000; titleText: qsTr("Distance [m]") }
                    ValueAxis { id: ratioAxis; min: 0; max: 1; titleText: qsTr("Ratio") }
                    LineSeries { id: hourDistance; name: qsTr("Distance [m]"); axisX: hourX; axisY: hourLog
                                 color: trendDistance.color; width: Units.dp(2) }
                    LineSeries { id: hourHr; name: qsTr("HR Valid Ratio"); axisX: hourX; axisYRight: ratioAxis
                                 color: "DeepSkyBlue"; width: Units.dp(2) }
                    LineSeries { id: hourActive; name: qsTr("Active Ratio"); axisX: hourX; axisYRight: ratioAxis
                                 color: "OrangeRed"; width: Units.dp(2) }
                }
            }

            Card {
                width: body.cardWidth; height: Units.dp(330)
                Label { text: qsTr("Activities") + " " + dashboard.displayRangeString; style: "title"
                        x: Units.dp(8); y: Units.dp(8) }
                Row {
                    anchors { fill: parent; topMargin: Units.dp(36) }
                    ChartView {
                        width: (parent.width - Units.dp(280)) / 2; height: parent.height
                        title: qsTr("By Time"); legend.visible: false; antialiasing: true
                        PieSeries { id: byTime }
                    }
                    ChartView {
                        width: (parent.width - Units.dp(280)) / 2; height: parent.height
                        title: qsTr("By PAEE"); legend.visible: false; antialiasing: true
                        PieSeries { id: byPaee }
                    }
                    ListView {
                        width: Units.dp(280); height: parent.height
                        model: 9
                        delegate: Row {
                            spacing: Units.dp(4)
                            Rectangle { width: Units.dp(12); height: Units.dp(12); color: dashboard.classColors[index] }
                            Label {
                                text: helper.getActivityClassName(index) + "  "
                                      + dashboard.legendDuration(dashboard.rangeValue(2 + index) * 60) + "  "
                                      + Math.round(dashboard.rangeValue(20 + index)) + " kJ"
                            }
                            MouseArea {
                                width: Units.dp(200); height: Units.dp(16)
                                enabled: index > 0
                                onClicked: {
                                    for (var s = 0; s < byTime.count; ++s) {
                                        byTime.at(s).exploded = s === index - 1
                                        byPaee.at(s).exploded = s === index - 1
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Card {
                width: body.cardWidth; height: Units.dp(330)
                Row {
                    x: Units.dp(8); y: Units.dp(8)
                    Label { text: qsTr("HR Analysis") + " " + dashboard.displayRangeString; style: "title" }
                    IconButton {
                        iconName: "action/info_outline"
                        onClicked: {
                            visWindow.explanation.title = qsTr("Heart Rate Analysis")
                            visWindow.explanation.text = qsTr("Training Zones are calculated individually with the minimum and maximum heart rate. If the system can't determine the minimum heart rate, it assumes 50bpm. The default maximum heart rate of (220 - age) is overrided if any higher is found in the data\n\nZone Ranges are:\nResting:\t 0-50%\nVery Light:\t50-60%\nLight:\t60-70%\nModerate:\t70-80%\nHard:\t80-90%\nMaximum:\t90-100%")
                            visWindow.explanation.open()
                        }
                    }
                }
                Row {
                    anchors { fill: parent; topMargin: Units.dp(40) }
                    ChartView {
                        id: histogramChart
                        objectName: "hrHistogram"
                        width: parent.width * 0.45; height: parent.height
                        title: qsTr("Histogram"); legend.visible: false; antialiasing: true
                        // The chart shortens a label wider than its share of the axis ("1..."): a label
                        // every 20 bpm where each has room, else every 40 bpm over the same 10-bpm grid.
                        // A label's share is the chart's width less its margins and the room its layout
                        // keeps beside the axis (28; 32 keeps a little to spare), split nine ways, less
                        // the label's padding (4) on both sides.
                        readonly property bool roomForEveryLabel:
                            (width - margins.left - margins.right - 32) / 9 - 8 >= histogramLabel.advanceWidth + 1
                        ValueAxis { id: histogramX; min: 40; max: 200; labelFormat: "%d"
                                    tickCount: histogramChart.roomForEveryLabel ? 9 : 5
                                    minorTickCount: histogramChart.roomForEveryLabel ? 1 : 3
                                    titleText: qsTr("Heart Rate [bpm]") }
                        ValueAxis { id: histogramY; min: 0; max: 0.2; labelFormat: "%.2f"; titleText: qsTr("Distribution") }
                        TextMetrics { id: histogramLabel; font: histogramX.labelsFont; text: "200" }
                        AreaSeries {
                            axisX: histogramX; axisY: histogramY
                            color: "#708090BB"; borderColor: "darkslategray"; borderWidth: Units.dp(2)
                            upperSeries: LineSeries { id: histogramLine }
                        }
                    }
                    ChartView {
                        width: parent.width * 0.3; height: parent.height
                        title: qsTr("Training Zones"); legend.visible: false; antialiasing: true
                        PieSeries {
                            id: zonesPie
                            Behavior on size { NumberAnimation { duration: 200 } }
                            Component.onCompleted: dashboard.ensureZoneSlices()
                        }
                    }
                    Column {
                        width: parent.width * 0.25
                        Repeater {
                            model: 6
                            delegate: Row {
                                spacing: Units.dp(4)
                                Rectangle { width: Units.dp(12); height: Units.dp(12); color: dashboard.zoneColors[index] }
                                Label { text: helper.hrZoneString(index) + "  "
                                              + dashboard.legendDuration(2 * dashboard.zonesHisto[index]) }
                                MouseArea {
                                    width: Units.dp(120); height: Units.dp(16)
                                    enabled: index > 0
                                    onClicked: {
                                        for (var s = 0; s < zonesPie.count; ++s)
                                            zonesPie.at(s).exploded = s === index - 1
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
