import QtQuick 2.15
import QtQuick.Window 2.15
import QtCharts 2.15
import Material 0.3

// Where the page's window lies in the whole recording: an overview strip
// with the window shaded in, a cursor, a player and optional zoom buttons;
// in live mode a banner with an update-rate menu.
Card {
    id: bar

    property int currentSampleNumber: 0
    property int minSampleNumber: 0
    property int maxSampleNumber: 0
    property var measurementObj: null
    property var plotterController: null
    property int detailRangeLength: 0
    readonly property int detailRangeLeft: currentSampleNumber - Math.floor(detailRangeLength / 2)
    readonly property int detailRangeRight: currentSampleNumber + Math.floor(detailRangeLength / 2)
    property bool usePlayerControls: true
    property bool useXZoomControls: false
    property bool usePreviewBar: true
    property bool useSampleTime: false
    property bool useSampleRelativeTime: false
    property bool useMsPrecision: false
    property bool liveStreamMode: false
    property bool hideBottomBar: false
    property int gapCorrectionValue: 0
    property int streamInterval: 33
    property string timeFormat: helper.getTimeFormat()
    property int currentSampleTimeMs: 0
    property var previewTrackIDs: []
    property var previewTrackDevices: []
    property var previewSeriesColors: []
    property var previewTrackSeries: []
    property int previewYMin: 2000000000
    property int previewYMax: -2000000000
    property string cursorText: ""

    signal newSampleNumber(int sampleNumber)
    signal zoomChanged(bool zoomIn)

    height: hideBottomBar ? 0 : Units.dp(80)
    visible: !hideBottomBar

    onUseMsPrecisionChanged: timeFormat = useMsPrecision ? timeFormat.replace(":ss.zzz", ":ss").replace(":ss", ":ss.zzz")
                                                         : timeFormat.replace(":ss.zzz", ":ss")
    // Once only: the change handler may have added the milliseconds already.
    Component.onCompleted: if (useMsPrecision) timeFormat = timeFormat.replace(":ss.zzz", ":ss").replace(":ss", ":ss.zzz")
    onMaxSampleNumberChanged: loadPreviewSeries()
    onPreviewYMinChanged: applyPreviewRange()
    onPreviewYMaxChanged: applyPreviewRange()
    onLiveStreamModeChanged: if (liveStreamMode) streamTimer.start(); else streamTimer.stop()
    Component.onDestruction: playerTimer.stop()

    function applyPreviewRange() {
        if (previewYMin > previewYMax)
            return
        previewY.min = previewYMin
        previewY.max = previewYMax
    }

    function unloadPreviewSeries() {
        for (var i = 0; i < previewTrackSeries.length; ++i)
            preview.removeSeries(previewTrackSeries[i])
        previewTrackSeries = []
        previewTrackIDs = []
        previewTrackDevices = []
        previewSeriesColors = []
    }

    function loadPreviewSeries() {
        if (!measurementObj || !plotterController || maxSampleNumber <= minSampleNumber)
            return
        for (var r = 0; r < previewTrackSeries.length; ++r)
            preview.removeSeries(previewTrackSeries[r])
        var made = []
        previewYMin = 2000000000
        previewYMax = -2000000000
        var longSide = Math.max(Screen.width, Screen.height, 1)
        for (var i = 0; i < previewTrackIDs.length; ++i) {
            var series = preview.createSeries(ChartView.SeriesTypeLine, "preview " + i, previewX, previewY)
            if (previewSeriesColors[i] !== undefined)
                series.color = previewSeriesColors[i]
            made.push(series)
            var count = measurementObj.getNumberOfSamplesQML(previewTrackDevices[i], previewTrackIDs[i])
            var factor = Math.max(1, Math.floor(count / longSide))
            plotterController.loadPreviewSeries(series, previewTrackDevices[i], previewTrackIDs[i], minSampleNumber,
                                                maxSampleNumber, plotterController.correctGapsAfterSecs,
                                                gapCorrectionValue, factor)
        }
        previewTrackSeries = made
        previewX.min = minSampleNumber
        previewX.max = maxSampleNumber
    }

    function sampleLabel(sampleNumber, withDate) {
        if (!useSampleTime || !measurementObj)
            return String(sampleNumber)
        var time = measurementObj.getSampleDateTime(sampleNumber)
        return (withDate ? Qt.formatDate(time, helper.getDateFormat()) + " " : "") + Qt.formatTime(time, timeFormat)
    }

    function setMinMaxSampleNumber(min, max) {
        minSampleNumber = min
        maxSampleNumber = max
        leftLabel.text = sampleLabel(min, true)
        rightLabel.text = sampleLabel(max, true)
    }

    function setSampleNumberExternal(sampleNumber) {
        if (sampleNumber < minSampleNumber || sampleNumber > maxSampleNumber)
            return
        currentSampleNumber = sampleNumber
        if (measurementObj)
            currentSampleTimeMs = Math.floor(1000 * sampleNumber / measurementObj.SamplingRate)
        if (useSampleTime && measurementObj)
            cursorText = Qt.formatTime(measurementObj.getSampleDateTime(sampleNumber, useSampleRelativeTime),
                                       timeFormat)
        else
            cursorText = String(sampleNumber)
    }

    function setDetailLength(detailLength) {
        detailRangeLength = detailLength
    }

    function setSampleTimeMS(timeMs, doEmit) {
        currentSampleTimeMs = timeMs
        var number = Math.ceil(timeMs * measurementObj.SamplingRate / 1000)
        if (number > maxSampleNumber) {
            playerTimer.stop()
            number = maxSampleNumber
        }
        if (doEmit)
            newSampleNumber(number)
    }

    function stopPlayback() {
        playerTimer.stop()
    }

    function positionAt(x) {
        if (previewTrackSeries.length > 0) {
            var value = preview.mapToValue(Qt.point(x, preview.plotArea.y), previewTrackSeries[0]).x
            return Math.round(Math.max(minSampleNumber, Math.min(maxSampleNumber, value)))
        }
        return Math.round(minSampleNumber + (maxSampleNumber - minSampleNumber) * (x - preview.plotArea.x)
                          / Math.max(1, preview.plotArea.width))
    }

    Timer {
        id: playerTimer
        interval: 25
        repeat: true
        onTriggered: bar.setSampleTimeMS(bar.currentSampleTimeMs + 25, true)
    }

    Timer {
        id: streamTimer
        interval: bar.streamInterval
        repeat: true
        onTriggered: if (bar.measurementObj)
                         bar.newSampleNumber(bar.measurementObj.SampleNumberLive - Math.floor(bar.detailRangeLength / 2))
    }

    Row {
        id: playerRow
        visible: bar.usePlayerControls && !bar.liveStreamMode
        anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: Units.dp(4) }
        width: visible ? implicitWidth : 0
        IconButton { iconName: "av/skip_previous"; enabled: bar.currentSampleNumber > 1
                     onClicked: bar.newSampleNumber(bar.minSampleNumber) }
        IconButton { iconName: "av/fast_rewind"; enabled: bar.currentSampleNumber > bar.minSampleNumber
                     onClicked: bar.newSampleNumber(bar.currentSampleNumber - 1) }
        IconButton {
            iconName: playerTimer.running ? "av/pause" : "av/play_circle_outline"
            onClicked: {
                if (playerTimer.running) {
                    playerTimer.stop()
                    return
                }
                if (bar.currentSampleNumber >= bar.maxSampleNumber)
                    bar.newSampleNumber(bar.minSampleNumber)
                playerTimer.start()
            }
        }
        IconButton { iconName: "av/fast_forward"; enabled: bar.currentSampleNumber < bar.maxSampleNumber
                     onClicked: bar.newSampleNumber(bar.currentSampleNumber + 1) }
        IconButton { iconName: "av/skip_next"; enabled: bar.currentSampleNumber < bar.maxSampleNumber
                     onClicked: bar.newSampleNumber(bar.maxSampleNumber) }
    }

    Row {
        id: zoomRow
        visible: bar.useXZoomControls && !bar.liveStreamMode
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Units.dp(4) }
        width: visible ? implicitWidth : 0
        IconButton { objectName: "zoomInButton"; iconName: "content/add"; onClicked: bar.zoomChanged(true) }
        Label { text: qsTr("Zoom X"); anchors.verticalCenter: parent.verticalCenter }
        IconButton { objectName: "zoomOutButton"; iconName: "content/remove"; onClicked: bar.zoomChanged(false) }
    }

    Item {
        id: strip
        visible: bar.usePreviewBar && !bar.liveStreamMode
        anchors { left: playerRow.right; right: zoomRow.left; top: parent.top; bottom: parent.bottom }
        focus: true

        Label { id: leftLabel; anchors { left: parent.left; bottom: parent.bottom; leftMargin: Units.dp(4) } }
        Label { id: rightLabel; anchors { right: parent.right; bottom: parent.bottom; rightMargin: Units.dp(4) } }

        ChartView {
            id: preview
            anchors { fill: parent; bottomMargin: Units.dp(14) }
            legend.visible: false
            margins { top: 0; bottom: 0; left: 0; right: 0 }
            backgroundColor: "transparent"
            antialiasing: true
            ValueAxis { id: previewX; visible: false }
            ValueAxis { id: previewY; visible: false }

            readonly property real samplePx: plotArea.width / Math.max(1, bar.maxSampleNumber - bar.minSampleNumber)

            Rectangle {
                color: "#88FFFFFF"
                x: preview.plotArea.x
                y: preview.plotArea.y
                height: preview.plotArea.height
                width: Math.max(0, Math.min(preview.plotArea.width,
                                            (bar.currentSampleNumber - bar.minSampleNumber
                                             - bar.detailRangeLength / 2) * preview.samplePx))
            }
            Rectangle {
                color: "#88FFFFFF"
                readonly property real from: Math.max(0, (bar.detailRangeRight - bar.minSampleNumber) * preview.samplePx)
                x: preview.plotArea.x + Math.min(from, preview.plotArea.width)
                y: preview.plotArea.y
                height: preview.plotArea.height
                width: Math.max(0, preview.plotArea.width - Math.min(from, preview.plotArea.width))
            }
            Rectangle {
                id: cursor
                x: preview.plotArea.x + (bar.currentSampleNumber - bar.minSampleNumber) * preview.samplePx - width / 2
                y: preview.plotArea.y
                width: Units.dp(2)
                height: preview.plotArea.height
                color: "red"
                opacity: 0.5
            }
            // The cursor's time, kept inside the bar at either end of it.
            Rectangle {
                x: Math.max(0, Math.min(preview.width - width, cursor.x - width / 2))
                y: 0
                width: cursorLabel.implicitWidth + Units.dp(8)
                height: Units.dp(16)
                color: "white"
                border.color: "#CCCCCC"
                Label { id: cursorLabel; anchors.centerIn: parent; text: bar.cursorText; font.pixelSize: Units.dp(11) }
            }

            MouseArea {
                anchors.fill: parent
                onPressed: bar.newSampleNumber(bar.positionAt(mouse.x))
                onPositionChanged: if (pressed) bar.newSampleNumber(bar.positionAt(mouse.x))
                onWheel: {
                    if (wheel.modifiers & Qt.ControlModifier)
                        bar.zoomChanged(wheel.angleDelta.y > 0)
                    else
                        bar.newSampleNumber(bar.currentSampleNumber + (wheel.angleDelta.y > 0 ? 100 : -100))
                }
            }
        }

        Keys.onLeftPressed: bar.newSampleNumber(bar.currentSampleNumber - 1)
        Keys.onRightPressed: bar.newSampleNumber(bar.currentSampleNumber + 1)
        Keys.onSpacePressed: playerTimer.running ? playerTimer.stop() : playerTimer.start()
    }

    Row {
        visible: bar.liveStreamMode
        anchors.centerIn: parent
        spacing: Units.dp(16)
        Label {
            text: qsTr("Live Mode")
            SequentialAnimation on color {
                running: bar.liveStreamMode
                loops: Animation.Infinite
                ColorAnimation { to: "dodgerblue"; duration: 1000 }
                ColorAnimation { to: Theme.light.iconColor; duration: 1000 }
            }
        }
        Label { text: qsTr("Update Rate:") }
        MenuField {
            model: [qsTr("Fast (60fps)"), qsTr("Medium (30 fps)"), qsTr("Slow (15fps)")]
            onItemSelected: bar.streamInterval = [1000 / 60, 1000 / 30, 1000 / 10][index]
        }
    }
}
