import QtQuick 2.15
import Material 0.3
import TrackEnum 1.0

// An annotation over a chart: a bar over the samples it covers and a box
// with its icon, text and (when deletable) a delete button.
Item {
    id: label

    property int xValue: 0
    property int widthInSamples: 2
    property string text: ""
    property string color: ""
    property string icon: ""
    property bool showVerticalLabel: true
    property bool showHorizontalLabel: true
    property bool showAcronym: true
    property bool isDeletable: true
    property int tagTrackId: TrackIDs.USER_TAG_ONE
    property var plotter: null
    property var series: null

    readonly property string markerColor: color !== "" ? color
                                          : (text.indexOf("Correct") >= 0 ? "green"
                                             : (text.indexOf("False") >= 0 ? "red" : "black"))
    readonly property string acronym: text.replace(/[^A-Z]/g, "")
    // A run stores its first and last split as "Start" and "End": shown in the screens' language.
    readonly property string shownText: text === "Start" ? qsTr("Start") : text === "End" ? qsTr("End") : text

    function reposition() {
        if (!plotter || !series || !plotter.xAxisSample)
            return
        var axis = plotter.xAxisSample
        var from = Math.max(xValue, axis.min)
        var to = Math.min(xValue + widthInSamples, axis.max)
        if (to - from <= 0) {
            marker.visible = false
            return
        }
        var left = plotter.mapToPosition(Qt.point(from, 0), series).x
        var right = plotter.mapToPosition(Qt.point(to, 0), series).x
        marker.x = left
        marker.width = Math.max(1, right - left)
        marker.visible = true
    }

    anchors.fill: parent
    Component.onCompleted: reposition()
    onXValueChanged: reposition()
    onWidthInSamplesChanged: reposition()

    Connections {
        target: label.plotter
        function onRepositionAnnotations() { label.reposition() }
    }

    Rectangle {
        id: marker
        visible: false
        y: label.plotter ? label.plotter.plotArea.y : 0
        height: label.plotter ? label.plotter.plotArea.height : 0
        color: label.markerColor
        opacity: 0.7

        Text {
            visible: label.showVerticalLabel
            rotation: -90
            anchors.centerIn: parent
            text: label.shownText
        }
    }

    Rectangle {
        visible: marker.visible && label.showHorizontalLabel && (label.text !== "" || label.icon !== "")
        x: marker.x
        y: marker.y
        width: row.width + Units.dp(4)
        height: row.height + Units.dp(4)
        color: "white"
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Units.dp(2)
            Icon { name: label.icon; visible: label.icon !== ""; size: Units.dp(14) }
            Label { text: label.showAcronym ? label.acronym : label.shownText }
            IconButton {
                visible: label.isDeletable
                iconName: "content/delete_sweep"
                size: Units.dp(14)
                onClicked: {
                    measurementObj.deleteUserAnnotationQml(deviceSerial, label.tagTrackId, label.xValue)
                    loadAnnotations()
                }
            }
        }
    }
}
