import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtMultimedia 5.15
import Material 0.3

// The video linked to the measurement, played in step with the plotter page:
// moving the page seeks the video, playing the video moves the page. The
// offset (video time - data time) can be shifted and saved in the mapping.
ResizablePlotterItem {
    id: view

    property int offsetMs: 0
    property real positionPlotter: 0
    property int videoMapIndex: 0
    property var videoMapping: null
    property bool playerReady: false
    property bool syncLock: true
    property alias player: mediaPlayer
    property bool connectedToPage: false
    // The player's position as last known: the player reports it only while playing, so seeks
    // made while paused are noted here too.
    property int videoPosition: 0

    title: "VideoPlotter"
    height: (showHeader ? Units.dp(32) : 0) + (expanded ? Units.dp(440) : 0)

    readonly property bool hasPage: typeof plotterController !== "undefined" && plotterController !== null

    onMeasurementObjectChanged: setUp()
    Component.onCompleted: setUp()
    Component.onDestruction: {
        if (connectedToPage) {
            plotterController.playerPosition.disconnect(seek)
            plotterController.keyPress.disconnect(handlePageKey)
        }
    }

    function setUp() {
        if (!measurementObject)
            return
        if (hasPage && !connectedToPage) {
            plotterController.playerPosition.connect(seek)
            plotterController.keyPress.connect(handlePageKey)
            connectedToPage = true
        }
        videoMapping = measurementObject.getVideoMapping(videoMapIndex)
        if (videoMapping) {
            offsetMs = videoMapping.offset
            mediaPlayer.source = videoMapping.getVideoUrl()
            mediaPlayer.play()
        }
    }

    // The page moves the data to the given second: the video follows (or, unlocked, the offset does).
    function seek(second) {
        positionPlotter = second
        if (!syncLock || !playerReady) {
            offsetMs = mediaPlayer.position - second * 1000
            return
        }
        var target = second * 1000 + offsetMs
        console.log("seeking to mSecond from plotterbar: " + target + " video duration: " + mediaPlayer.duration)
        if (target < 0) {
            seekTo(0)
            mediaPlayer.pause()
        } else if (target <= mediaPlayer.duration) {
            seekTo(target)
        } else {
            seekTo(mediaPlayer.duration)
            mediaPlayer.pause()
        }
    }

    function seekTo(ms) {
        mediaPlayer.seek(ms)
        videoPosition = ms
    }

    function movePage() {
        if (syncLock && playerReady && hasPage)
            plotterController.setTime(mediaPlayer.position - offsetMs)
    }

    function togglePlay() {
        if (mediaPlayer.playbackState === MediaPlayer.PlayingState)
            mediaPlayer.pause()
        else
            mediaPlayer.play()
    }

    function handlePageKey(event) {
        if (event.key === Qt.Key_Space)
            togglePlay()
    }

    function moveData(step) {
        offsetMs -= step
    }

    function moveVideo(step) {
        seekTo(Math.max(0, mediaPlayer.position + step))
        offsetMs += step
    }

    function saveOffset() {
        if (videoMapping)
            videoMapping.offset = offsetMs
    }

    onOffsetMsChanged: movePage()

    MediaPlayer {
        id: mediaPlayer
        autoLoad: true
        playbackRate: speedSlider.value
        loops: MediaPlayer.Infinite
        notifyInterval: 100
        onDurationChanged: {
            if (duration <= 0 || view.playerReady)
                return
            view.playerReady = true
            play()
            view.seekTo(Math.max(0, view.offsetMs))
            pause()
        }
        onPositionChanged: {
            view.videoPosition = position
            if (!view.playerReady)
                return
            if (view.syncLock) {
                view.movePage()
            } else {
                var newOffset = position - view.positionPlotter * 1000
                console.log("update Offset, mediaPlayer position = " + position, "postionPlotter " + view.positionPlotter,
                            "newOffset " + newOffset)
                view.offsetMs = newOffset
            }
        }
        onError: {
            console.log("requesting video", source)
            console.log("[qmlvideo] VideoItem.onError error " + error + " errorString " + errorString)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Units.dp(4)
        spacing: Units.dp(2)

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            VideoOutput {
                objectName: "videoOutput"
                anchors.fill: parent
                source: mediaPlayer
                visible: view.playerReady
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.togglePlay()
            }
            Label {
                objectName: "noVideoLabel"
                anchors.centerIn: parent
                visible: !view.playerReady
                text: qsTr("no video available / video error")
                style: "subheading"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Speed") }
            Slider {
                id: speedSlider
                objectName: "speedSlider"
                Layout.preferredWidth: Units.dp(120)
                from: 0.1
                to: 5
                value: 1
            }
            Label { text: "x " + speedSlider.value.toFixed(1) }
            Label { text: qsTr("Position") }
            IconButton { iconName: "av/fast_rewind"; onClicked: view.seekTo(Math.max(0, mediaPlayer.position - 10)) }
            IconButton {
                iconName: mediaPlayer.playbackState === MediaPlayer.PlayingState ? "av/pause" : "av/play_circle_outline"
                onClicked: view.togglePlay()
            }
            IconButton { iconName: "av/fast_forward"; onClicked: view.seekTo(mediaPlayer.position + 10) }
            Slider {
                objectName: "positionSlider"
                Layout.fillWidth: true
                from: 0
                to: Math.max(1, mediaPlayer.duration)
                value: view.videoPosition
                onMoved: view.seekTo(value)
            }
            Label {
                objectName: "positionLabel"
                text: helper.msToTimeString(view.videoPosition) + " | " + view.videoPosition + " ms"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox {
                objectName: "syncLockBox"
                text: qsTr("Lock sync.")
                checked: view.syncLock
                onCheckedChanged: view.syncLock = checked
            }
            Label { text: qsTr("Offset") }
            TextField {
                objectName: "offsetField"
                Layout.preferredWidth: Units.dp(80)
                text: String(view.offsetMs)
                validator: IntValidator {}
                onAccepted: view.offsetMs = parseInt(text)
            }
            Label { text: qsTr("Move data") }
            Repeater {
                model: [-10, -100, 100, 10]
                Button {
                    text: (modelData > 0 ? "+" : "") + modelData
                    onClicked: view.moveData(modelData)
                }
            }
            Label { text: qsTr("Move video") }
            Repeater {
                model: [-10, -100, 100, 10]
                Button {
                    text: (modelData > 0 ? "+" : "") + modelData
                    onClicked: view.moveVideo(modelData)
                }
            }
            Button {
                text: qsTr("Save")
                enabled: view.videoMapping !== null
                onClicked: view.saveOffset()
            }
        }
    }
}
