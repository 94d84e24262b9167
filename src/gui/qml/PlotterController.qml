import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15 as Controls
import Material 0.3
import PlotterTypes 1.0
import TrackEnum 1.0
import "Models"
import "Dialogs"
import "Screens/Taggers"

// The plotter page: holds the plot views of one measurement, registers their
// series and turns the position (centre sample) and zoom (window length)
// into requests to the plotting back end, axis ranges and y scaling.
Page {
    id: plotterController
    objectName: "plotterPage"

    property var measurementObj: null
    property string deviceSerial: ""
    property string selectedKitID: ""
    property string annotationsDevice: ""
    property var zoomLevels: [50000, 10000, 4000, 2000, 1000, 750, 500, 250, 100]
    property int defaultRangeLength: zoomLevels[Math.floor(zoomLevels.length / 2)]
    property int detailRangeLeft: 0
    property int detailRangeLength: defaultRangeLength
    property int detailRangeRight: detailRangeLeft + detailRangeLength
    property int centerSampleNumber: 0
    property int minSampleNumber: 0
    property int maxSampleNumber: 0
    property bool automaticDownsampling: false
    property int correctGapsAfterSecs: 0
    property bool liveMode: false
    // False where another controller starts and stops the devices' stream: live mode then only
    // follows the newest samples.
    property bool drivesLiveStream: true
    property bool autoscaleY: true
    property bool autoscaleYGlobal: false
    property bool useSidebar: true
    // Whether the user may open the side bar (the button at the lower right corner).
    property bool offersSidebar: true
    property bool isClosing: false

    property var xySeriesData: []
    property int xySeries: 0
    property var xyzSeriesData: []
    property int xyzSeries: 0
    property var pieSeriesData: []
    property int pieSeries: 0
    property var plotters: []
    property var plotterPerDevice: ({})

    property alias showContent: plotArea.visible
    // The height the plots are shown in (above the bottom bar), for a page that fits a plot to it.
    readonly property real plotViewHeight: plotArea.height
    property alias content: plotColumn.children
    property alias plotterModel: catalogue
    property alias extraLegends: extraLegendColumn
    property alias plotterBar: bottomBar
    property alias sidebar: sidebarPanel
    property alias sidebarTitle: measurementLabel
    property alias sidebarKitName: kitRow
    property alias sidebarDeviceLabel: deviceRow
    property alias sidebarTrackLegends: legendRepeater
    property alias sidebarAnnotations: annotationsSection
    property alias sidebarZoomControls: zoomSection
    property alias sidebarTagger: taggerSection
    property alias customButton: customButtonItem
    property alias customElement: customRepeater.delegate

    signal newSampleNumber(int sampleNumber)
    signal playerPosition(real position)
    signal keyPress(var event)
    signal newAccOrientation(var quaternion, var accSensor, var accEarth)
    signal newMagOrientation(var quaternion, var magValues, var magEarth)
    signal newQuat6Orientation(var quaternion)
    signal newQuat9Orientation(var quaternion)

    title: (liveMode ? qsTr("%1 Plotter (Live Mode)") : qsTr("%1 Plotter (Offline Mode)")).arg(helper.getAppCodeName())
    focus: true
    Keys.onPressed: keyPress(event)

    onMeasurementObjChanged: {
        if (!measurementObj)
            return
        refreshCatalogueFlags()
        bottomBar.measurementObj = measurementObj
        setDetailLength(defaultRangeLength)
    }

    Component.onDestruction: {
        isClosing = true
        bottomBar.stopPlayback()
        if (liveMode)
            setupLiveStream(false)
    }

    // ------------------------------------------------------------- registries

    function registerXYseries(plotter, series, serial, trackId, useTimeAxis, gapSecs, gapValue, downsampling) {
        var list = Array.isArray(series) ? series : [series]
        var axis = useTimeAxis ? plotter.plotter.xAxisTime : plotter.plotter.xAxisSample
        for (var i = 0; i < list.length; ++i)
            list[i].axisX = axis
        axis.visible = true
        xySeriesData.push({ trackId: trackId, Objects: list, UseTimeAxis: useTimeAxis, Plotter: plotter,
                            CorrectGapsAfterSecs: gapSecs, GapCorrectionValues: gapValue,
                            Downsampling: Math.max(1, downsampling), deviceSerial: serial })
        xySeries = xySeriesData.length
        legendRepeater.model = xySeries
    }

    function registerXYZseries(plotter, series, trackIdX, trackIdY, trackIdZ) {
        xyzSeriesData.push({ trackIdX: trackIdX, trackIdY: trackIdY, trackIdZ: trackIdZ, Object: series,
                             Plotter: plotter })
        xyzSeries = xyzSeriesData.length
    }

    function registerPieSeries(plotter, series, serial, trackId) {
        pieSeriesData.push({ trackId: trackId, Object: series, Plotter: plotter, deviceSerial: serial })
        pieSeries = pieSeriesData.length
    }

    function registerPlotter(plotter, plotterId, plotterType, serial) {
        plotters.push({ plotterObj: plotter, plotterId: plotterId, plotterType: plotterType, deviceSerial: serial })
        if (plotter.plotter)
            plotter.plotter.title = ""
        plotter.deviceSerial = serial
        if (plotterType === PlotterTypes.KLineSeriesType && plotter.plotter) {
            plotter.plotter.zoomX.connect(zoomXChanged)
            plotter.plotter.moveX.connect(moveX)
            plotter.plotter.resetZoomX.connect(resetZoomX)
            plotter.plotter.setCenterSampleNumber.connect(setCenterSampleNumber)
        }
    }

    function unRegisterPlotter(plotter) {
        if (plotter.plotter && plotter.plotter.zoomX) {
            plotter.plotter.zoomX.disconnect(zoomXChanged)
            plotter.plotter.moveX.disconnect(moveX)
            plotter.plotter.resetZoomX.disconnect(resetZoomX)
            plotter.plotter.setCenterSampleNumber.disconnect(setCenterSampleNumber)
        }
        xySeriesData = xySeriesData.filter(function (r) { return r.Plotter !== plotter })
        xySeries = xySeriesData.length
        xyzSeriesData = xyzSeriesData.filter(function (r) { return r.Plotter !== plotter })
        xyzSeries = xyzSeriesData.length
        pieSeriesData = pieSeriesData.filter(function (r) { return r.Plotter !== plotter })
        pieSeries = pieSeriesData.length
        legendRepeater.model = xySeries
        for (var i = 0; i < plotters.length; ++i) {
            if (plotters[i].plotterObj !== plotter)
                continue
            var record = plotters[i]
            catalogue.setInUse(record.plotterId, false)
            // Only the view's own saved entry goes: other views of the same kind stay saved.
            var saved = plotterPerDevice[record.deviceSerial]
            if (saved && plotter.savedIndex !== undefined && plotter.savedIndex >= 0)
                delete saved[plotter.savedIndex]
            plotters.splice(i, 1)
            break
        }
        if (!isClosing)
            savePlotterChoice()
    }

    function unregisterAllPlotters() {
        var views = plotters.map(function (r) { return r.plotterObj })
        for (var i = 0; i < views.length; ++i) {
            unRegisterPlotter(views[i])
            views[i].destroy()
        }
        xySeriesData = []
        xySeries = 0
        legendRepeater.model = 0
    }

    // ------------------------------------------------------------- plot entries

    function addPlotterItem(itemEntry, saveToMeasurement) {
        console.log("adding plotter: " + itemEntry.name)
        var component = Qt.createComponent("Screens/Plotters/" + itemEntry.qmlFileName)
        if (component.status === Component.Error) {
            console.log("Error creating plotter component: " + component.errorString())
            return null
        }
        var is3D = itemEntry.plotterType === PlotterTypes.K3DScene
                || itemEntry.plotterType === PlotterTypes.KScatter3DType
        var parentItem = is3D ? plotRow : plotColumn
        var serial = itemEntry.deviceSerials[itemEntry.selectedDevice]
        var saved = plotterPerDevice[serial] || {}
        var index = 0
        for (var key in saved)
            index = Math.max(index, Number(key) + 1)
        var view = component.createObject(parentItem, { measurementObject: measurementObj, modelEntry: itemEntry,
                                                        savedIndex: index })
        if (is3D)
            plotRow.visible = true
        if (view) {
            registerPlotter(view, itemEntry.plotId, itemEntry.plotterType, serial)
            catalogue.setInUse(itemEntry.plotId, true)
        } else {
            console.log("Error plotter creating object")
        }
        if (itemEntry.processorIds && itemEntry.processorIds.length > 0 && itemEntry.outputTracks
                && itemEntry.outputTracks.length > 0) {
            var firstOutput = itemEntry.outputTracks[0].TrackId
            for (var p = 0; p < itemEntry.processorIds.length; ++p)
                for (var d = 0; d < itemEntry.deviceSerials.length; ++d)
                    if (!measurementObj.hasDeviceTrack(itemEntry.deviceSerials[d], firstOutput))
                        processorController.addProcessingToQueueQml(measurementObj.MeasurementIdString,
                                                                    itemEntry.deviceSerials[d],
                                                                    itemEntry.processorIds[p].ProcessorId, false)
        }
        saved[index] = itemEntry
        plotterPerDevice[serial] = saved
        setCenterSampleNumber(centerSampleNumber, false)
        loadAnnotations()
        if (saveToMeasurement)
            savePlotterChoice()
        return view
    }

    function plotterChoiceName() {
        return measurementObj.generateFileName() + "PlotterSettings" + deviceSerial
    }

    function savePlotterChoice() {
        if (!measurementObj)
            return
        console.log("Saving activePlotters for deviceSerial: " + deviceSerial)
        helper.saveJsObject(plotterChoiceName(), plotterPerDevice)
    }

    function restorePlotterChoice() {
        var saved = helper.loadJsObject(plotterChoiceName())
        var added = 0
        for (var serial in saved)
            for (var index in saved[serial])
                if (addPlotterItem(saved[serial][index], false))
                    ++added
        return added
    }

    // ------------------------------------------------------------- set-up

    function startSetupPlotter(measurement, device) {
        if (!measurement) {
            console.log("FAIL: called startSetupPlotter() without measurement object set")
            return
        }
        deviceSerial = device
        measurementObj = measurement
        if (liveMode) {
            setupPlotter()
            return
        }
        measurementObj.loadedMeasurementDataFromDisk.connect(setupPlotter)
        measurementObj.loadMeasurementDataFromDisk()
    }

    function setupPlotter() {
        if (measurementObj)
            measurementObj.loadedMeasurementDataFromDisk.disconnect(setupPlotter)
        if (helper.choosesPlotsPerDevice() && restorePlotterChoice() === 0)
            plotChooserRequested()
        bottomBar.measurementObj = measurementObj
        bottomBar.plotterController = plotterController
        bottomBar.setDetailLength(detailRangeLength)
    }

    signal plotChooserRequested()

    function refreshCatalogueFlags() {
        catalogue.refreshFlags(measurementObj, deviceSerial)
    }

    function setMinMaxSampleNumber(min, max) {
        minSampleNumber = min
        maxSampleNumber = max
        autoscaleYAxisAll()
        bottomBar.setMinMaxSampleNumber(min, max)
    }

    function hasTrackID(measurement, trackID) {
        return measurement !== null && measurement.MeasurementTrackIDs.indexOf(String(trackID)) >= 0
    }

    // ------------------------------------------------------------- navigation

    function setDetailLength(length) {
        detailRangeLength = length
        bottomBar.setDetailLength(length)
        if (automaticDownsampling) {
            // A page not shown yet has no width: plan for the screen's until it is laid out.
            var width = plotArea.width >= 1 ? plotArea.width : Math.max(1, Screen.width)
            var span = Math.max(1, maxSampleNumber - minSampleNumber + 1)
            for (var i = 0; i < xySeriesData.length; ++i) {
                var record = xySeriesData[i]
                // Samples per pixel of this track: a sparse track (one sample a minute) keeps all its points.
                var density = measurementObj
                        ? Math.min(1, measurementObj.getNumberOfSamplesQML(record.deviceSerial, record.trackId) / span)
                        : 1
                var factor = Math.max(1, Math.round(length * density / width))
                console.log("new downsampling factor for xy series: " + factor)
                record.Downsampling = factor
            }
        }
    }

    function setCenterSampleNumber(sampleNumber, updateVideo) {
        if (!liveMode && sampleNumber > maxSampleNumber)
            sampleNumber = maxSampleNumber
        centerSampleNumber = sampleNumber
        if (updateVideo && measurementObj)
            playerPosition(sampleNumber / measurementObj.SamplingRate)
        detailRangeLeft = sampleNumber - Math.floor(detailRangeLength / 2)
        detailRangeRight = sampleNumber + Math.floor(detailRangeLength / 2)
        if (measurementObj) {
            var startTime = measurementObj.getSampleDateTime(detailRangeLeft)
            var endTime = measurementObj.getSampleDateTime(detailRangeRight)
            for (var i = 0; i < plotters.length; ++i) {
                var type = plotters[i].plotterType
                if (type === PlotterTypes.KLineSeriesType || type === PlotterTypes.KAreaSeries)
                    plotters[i].plotterObj.plotter.applyAxisScale(detailRangeLeft, detailRangeRight, startTime, endTime)
            }
            updateSeries()
        }
        annotationTimer.restart()
        if (autoscaleY || autoscaleYGlobal)
            autoscaleYAxisAll()
        var handedOn = liveMode ? sampleNumber + Math.floor(detailRangeLength / 2) - 1 : sampleNumber
        newSampleNumber(handedOn)
        bottomBar.setSampleNumberExternal(handedOn)
        for (var p = 0; p < plotters.length; ++p)
            plotters[p].plotterObj.sampleNumber = handedOn
        loadAnnotations()
    }

    function changeZoom(zoomIn) {
        var index = zoomLevels.indexOf(detailRangeLength)
        var next = zoomIn ? index + 1 : index - 1
        if (index < 0) {
            if (!zoomIn)
                return
            // From a free length, zooming in takes the widest level narrower than it: never a wider one.
            next = -1
            for (var i = 0; i < zoomLevels.length && next < 0; ++i)
                if (zoomLevels[i] < detailRangeLength)
                    next = i
        }
        if (next < 0 || next >= zoomLevels.length)
            return
        setDetailLength(zoomLevels[next])
        setCenterSampleNumber(centerSampleNumber, false)
    }

    function zoomXChanged(from, to) {
        if (to <= from)
            return
        setDetailLength(to - from)
        setCenterSampleNumber(from + Math.floor((to - from) / 2), false)
    }

    function resetZoomX() {
        setDetailLength(defaultRangeLength)
        setCenterSampleNumber(centerSampleNumber, false)
    }

    function moveX(forward) {
        var target = centerSampleNumber + (forward ? 100 : -100)
        setCenterSampleNumber(Math.max(minSampleNumber, Math.min(maxSampleNumber, target)), false)
    }

    property int smoothStart: 0
    property int smoothTarget: 0
    property int smoothStep: 0
    readonly property var smoothFactors: [0.0, 0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95, 1.0]

    function smoothTransitionToSampleNumber(target) {
        smoothStart = centerSampleNumber
        smoothTarget = target
        smoothStep = 0
        smoothTimer.restart()
    }

    Timer {
        id: smoothTimer
        interval: 100
        repeat: true
        onTriggered: {
            var f = smoothFactors[smoothStep]
            setCenterSampleNumber(Math.round(smoothStart + (smoothTarget - smoothStart) * f), true)
            if (++smoothStep >= smoothFactors.length)
                stop()
        }
    }

    Timer {
        id: annotationTimer
        interval: 100
        onTriggered: loadAnnotations()
    }

    function newRequest(serial) {
        var params = plotterBackend.getParams()
        params.MeasurementIdStr = measurementObj.MeasurementIdString
        params.DeviceIdStr = serial
        params.rangeLeft = detailRangeLeft
        params.rangeRight = detailRangeRight
        return params
    }

    function updateSeries() {
        if (!measurementObj)
            return
        for (var i = 0; i < xySeriesData.length; ++i) {
            var record = xySeriesData[i]
            var params = newRequest(record.deviceSerial)
            params.series2D = record.Objects
            params.trackId = record.trackId
            params.xAxisTimeFormat = record.UseTimeAxis
            params.correctGapsAfterSecs = record.CorrectGapsAfterSecs
            params.gapCorrectionValue = record.GapCorrectionValues
            params.downsamplingFactor = record.Downsampling
            plotterBackend.updateXYParallel(params)
        }
        for (var j = 0; j < xyzSeriesData.length; ++j) {
            var scatter = newRequest(deviceSerial)
            scatter.series3D = xyzSeriesData[j].Object
            scatter.trackXId = xyzSeriesData[j].trackIdX
            scatter.trackYId = xyzSeriesData[j].trackIdY
            scatter.trackZId = xyzSeriesData[j].trackIdZ
            plotterBackend.updateXYZParallel(scatter)
        }
        for (var k = 0; k < pieSeriesData.length; ++k) {
            var pie = newRequest(pieSeriesData[k].deviceSerial)
            pie.seriesPie = pieSeriesData[k].Object
            pie.trackId = pieSeriesData[k].trackId
            plotterBackend.updatePieSeriesParallel(pie)
        }
    }

    // ------------------------------------------------------------- y scaling

    // Only while asked for: a page with fixed axes (a detail plot over a fixed range) keeps its ranges.
    function autoscaleYAxisAll() {
        if (!autoscaleY && !autoscaleYGlobal)
            return
        for (var i = 0; i < plotters.length; ++i)
            autoscaleYAxis(plotters[i].plotterObj)
    }

    function autoscaleYAxis(view) {
        if (!measurementObj || !view || !view.plotter)
            return
        var from = autoscaleYGlobal ? minSampleNumber : Math.max(detailRangeLeft, 0)
        var to = autoscaleYGlobal ? maxSampleNumber : Math.max(detailRangeRight, 0)
        // The view's first axis spans the values of its series; a further axis keeps the range the
        // view gave it (chosen for readable ticks), widened where its values go beyond. Either
        // gets a margin where it follows the values, so that the extremes' markers stay inside.
        var ranges = []
        for (var i = 0; i < xySeriesData.length; ++i) {
            var record = xySeriesData[i]
            if (record.Plotter !== view || !measurementObj.hasDeviceTrack(record.deviceSerial, record.trackId))
                continue
            for (var s = 0; s < record.Objects.length; ++s) {
                var series = record.Objects[s]
                if (!series.visible)
                    continue
                // A series the view made with createSeries has its axis only in the chart.
                var target = series.axisY ? series.axisY
                           : series.axisYRight ? series.axisYRight
                           : typeof view.plotter.axisY === "function" ? view.plotter.axisY(series) : null
                if (!target)
                    continue
                var low = measurementObj.getMinSampleValue(record.deviceSerial, record.trackId, from, to)
                var high = measurementObj.getMaxSampleValue(record.deviceSerial, record.trackId, from, to)
                if (!low.found || !high.found)
                    continue
                var range = null
                for (var r = 0; r < ranges.length && !range; ++r)
                    if (ranges[r].axis === target)
                        range = ranges[r]
                var labelled = series.pointLabelsVisible === true
                if (!range)
                    ranges.push({ axis: target, low: low.value, high: high.value, first: ranges.length === 0,
                                  labelled: labelled })
                else {
                    range.low = Math.min(range.low, low.value)
                    range.high = Math.max(range.high, high.value)
                    range.labelled = range.labelled || labelled
                }
            }
        }
        for (var k = 0; k < ranges.length; ++k) {
            var entry = ranges[k]
            var lowEnd = entry.first ? entry.low : Math.min(entry.low, entry.axis.min)
            var highEnd = entry.first ? entry.high : Math.max(entry.high, entry.axis.max)
            var margin = highEnd === lowEnd ? 1 : (highEnd - lowEnd) * 0.05
            // Point labels sit above their markers: the top keeps room for one above the highest.
            var top = margin
            // Before the chart's first layout its plot area is empty: its height less the axes' labels.
            var area = view.plotter.plotArea
            var plotHeight = area && area.height > 0 ? area.height : view.plotter.height - Units.dp(40)
            if (entry.labelled && plotHeight > 0) {
                var room = Math.min(Units.dp(28) / plotHeight, 0.4)
                top = Math.max(margin, (highEnd - lowEnd + margin) * room / (1 - room))
            }
            lowEnd -= margin
            highEnd += top
            if (entry.first || entry.low < entry.axis.min)
                entry.axis.min = lowEnd
            if (entry.first || entry.high > entry.axis.max)
                entry.axis.max = highEnd
        }
    }

    function showSeries(series, isVisible) {
        series.visible = isVisible
        autoscaleYAxisAll()
    }

    // ------------------------------------------------------------- bottom bar, live, video

    function loadPreviewSeries(series, device, trackID, rangeLeft, rangeRight, gapSecs, gapValue, downsampling) {
        var params = plotterBackend.getParams()
        params.series2D = [series]
        params.MeasurementIdStr = measurementObj.MeasurementIdString
        params.DeviceIdStr = device
        params.trackId = trackID
        params.xAxisTimeFormat = false
        params.rangeLeft = rangeLeft
        params.rangeRight = rangeRight
        params.correctGapsAfterSecs = gapSecs
        params.gapCorrectionValue = gapValue
        params.downsamplingFactor = downsampling
        plotterBackend.updateXYParallel(params)
        var high = measurementObj.getMaxSampleValue(device, trackID, rangeLeft, rangeRight)
        var low = measurementObj.getMinSampleValue(device, trackID, rangeLeft, rangeRight)
        if (high.found && high.value * 1.2 > bottomBar.previewYMax)
            bottomBar.previewYMax = Math.ceil(high.value * 1.2)
        if (low.found && low.value * 1.2 < bottomBar.previewYMin)
            bottomBar.previewYMin = Math.floor(low.value * 1.2)
        if (series.axisX) {
            series.axisX.visible = false
            series.axisX.min = rangeLeft
            series.axisX.max = rangeRight
        }
        if (series.axisY)
            series.axisY.visible = false
    }

    function setupLiveStream(enabled) {
        if (enabled === liveMode)
            return
        if (typeof snackbar !== "undefined" && snackbar)
            snackbar.open((enabled ? qsTr("Live stream of measurement %1 on") : qsTr("Live stream of measurement %1 off"))
                          .arg(measurementObj.LabelText))
        liveMode = enabled
        bottomBar.liveStreamMode = enabled
        if (!drivesLiveStream)
            return
        if (enabled)
            liveController.startLiveStream(measurementObj, deviceSerial)
        else
            liveController.stopLiveStream(deviceSerial)
    }

    function setTime(time) {
        var sample = Math.round(time / 1000 * measurementObj.SamplingRate)
        console.log("Time from video:" + time / 1000 + " sample number " + sample)
        setCenterSampleNumber(sample, false)
        bottomBar.setSampleNumberExternal(sample)
    }

    function loadAnnotations() {
        if (!measurementObj)
            return
        for (var i = 0; i < plotters.length; ++i) {
            var chart = plotters[i].plotterObj.plotter
            if (!chart || chart.annotationsModel === undefined)
                continue
            chart.annotationsModel = measurementObj.getAnnotationsQml(annotationsDevice, TrackIDs.USER_TAG_ONE)
            chart.repositionAnnotations()
        }
    }

    // ------------------------------------------------------------- layout

    PlotterModel { id: catalogue }

    // Adds plots to this page; its catalogue is this page's.
    PlotterChooser {
        id: plotChooser
        devicesModel: devModel
        preferredSerial: plotterController.deviceSerial
        measurementObj: plotterController.measurementObj
        onAddPlotter: plotterController.addPlotterItem(itemEntry, true)
    }
    onPlotChooserRequested: plotChooser.open()

    // Stored tracks arrive after the measurement is set: the offered plots follow them.
    Connections {
        target: measurementObj
        ignoreUnknownSignals: true
        function onTrackIDsChanged() { refreshCatalogueFlags() }
    }

    Item {
        id: plotArea
        anchors { left: parent.left; top: parent.top; right: sidebarPanel.left; bottom: bottomBar.top }
        onWidthChanged: {
            if (!automaticDownsampling || !measurementObj || width < 1)
                return
            setDetailLength(detailRangeLength)
            setCenterSampleNumber(centerSampleNumber, false)
        }

        Flickable {
            anchors.fill: parent
            contentHeight: plotColumn.height + plotRow.height
            clip: true
            Column {
                id: plotColumn
                width: plotArea.width
            }
            Row {
                id: plotRow
                visible: false
                y: plotColumn.height
                width: plotArea.width
            }
        }
    }

    PlotterBottomBar {
        id: bottomBar
        anchors { left: parent.left; right: sidebarPanel.left; bottom: parent.bottom }
        plotterController: plotterController
        useSampleTime: true
        useMsPrecision: true
        onNewSampleNumber: setCenterSampleNumber(sampleNumber, true)
        onZoomChanged: changeZoom(zoomIn)
    }

    Rectangle {
        id: sidebarPanel
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
        width: useSidebar ? Units.dp(250) : 0
        visible: useSidebar
        color: Theme.backgroundColor
        border.color: "#DDDDDD"

        Flickable {
            anchors { fill: parent; bottomMargin: Units.dp(25) }
            contentHeight: sideColumn.height
            clip: true
            Column {
                id: sideColumn
                width: parent.width
                spacing: Units.dp(6)
                padding: Units.dp(8)
                Label { text: qsTr("Measurement"); style: "subheading" }
                Label {
                    id: measurementLabel
                    width: sideColumn.width - Units.dp(16)
                    wrapMode: Text.WrapAnywhere
                    text: measurementObj ? measurementObj.LabelText : qsTr("Error: measurement not set")
                }
                Column {
                    id: kitRow
                    property string kitName: ""
                    visible: false
                    Label { text: qsTr("Kit"); style: "subheading" }
                    Label { text: kitRow.kitName }
                }
                Column {
                    id: deviceRow
                    visible: helper.choosesPlotsPerDevice()
                    Label { text: qsTr("Device"); style: "subheading" }
                    Label { text: deviceSerial }
                }
                Button { id: customButtonItem; visible: false }
                Label { text: qsTr("Legends"); style: "subheading"; visible: legendRepeater.count > 0 }
                Repeater {
                    id: legendRepeater
                    model: 0
                    delegate: CheckBox {
                        readonly property var record: xySeriesData[xySeries - 1 - index]
                        visible: record !== undefined && hasTrackID(measurementObj, record.trackId)
                        text: record !== undefined ? record.Objects[0].name : ""
                        checked: true
                        onToggled: {
                            for (var s = 0; s < record.Objects.length; ++s)
                                record.Objects[s].visible = checked
                            autoscaleYAxisAll()
                        }
                    }
                }
                Column { id: extraLegendColumn; width: sideColumn.width - Units.dp(16) }
                Repeater { id: customRepeater; model: 1; delegate: Item {} }
                SidebarList {
                    id: annotationsSection
                    visible: false
                    width: sideColumn.width - Units.dp(16)
                    title: qsTr("Annotations")
                }
                Column {
                    id: zoomSection
                    Label { text: qsTr("Zoom"); style: "subheading" }
                    CheckBox {
                        text: qsTr("Autoscale Y Axis")
                        checked: autoscaleY
                        onToggled: {
                            autoscaleY = checked
                            if (checked)
                                autoscaleYAxisAll()
                        }
                    }
                    Button { text: qsTr("Reset Zoom"); onClicked: resetZoomX() }
                }
                Column {
                    id: taggerSection
                    visible: false
                    Label { text: qsTr("Tagging"); style: "subheading" }
                    FootballTagger {
                        id: tagger
                        // Keys add tags only while the panel shows: elsewhere "2" would store a false tag.
                        active: taggerSection.visible
                    }
                }
            }
        }
    }

    IconButton {
        anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(2) }
        visible: offersSidebar
        iconName: useSidebar ? "navigation/chevron_right" : "navigation/chevron_left"
        onClicked: useSidebar = !useSidebar
    }
}
