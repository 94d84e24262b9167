import QtQuick 2.15
import Material 0.3

// The frame of a plot view: a collapsible card with a title and a close
// button (which destroys the view). The page sets sampleNumber; the view
// unregisters itself from the page when it goes.
Card {
    id: frame

    property int sampleNumber: 0
    property var modelEntry: null
    property var measurementObject: null
    property string deviceSerial: modelEntry ? modelEntry.deviceSerials[modelEntry.selectedDevice] : ""
    property bool showTitle: true
    property string title: ""
    property bool expanded: true
    property bool showHeader: true
    property bool closable: true
    // The index of this view's entry in the page's saved plot choice.
    property int savedIndex: -1
    property Item plotter: null
    // The height of the plot below the header while expanded; a page that fits its plots to what
    // it shows sets it.
    property real bodyHeight: Units.dp(300)
    readonly property real headerHeight: showHeader ? header.height : 0
    default property alias content: body.data

    width: parent ? parent.width : Units.dp(600)
    height: headerHeight + (expanded ? bodyHeight : 0)

    Component.onDestruction: {
        if (typeof unRegisterPlotter === "function")
            unRegisterPlotter(frame)
    }

    Item {
        id: header
        visible: frame.showHeader
        width: parent.width
        // As tall as its buttons: the first view's buttons would stick out of the page's top.
        height: frame.showHeader ? Math.max(Units.dp(32), headerButtons.implicitHeight) : 0
        Label {
            objectName: "plotTitle"
            anchors { left: parent.left; leftMargin: Units.dp(8); verticalCenter: parent.verticalCenter }
            text: frame.title
            visible: frame.showTitle
            style: "subheading"
        }
        Row {
            id: headerButtons
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Units.dp(4) }
            IconButton {
                objectName: "expandPlotButton"
                iconName: frame.expanded ? "navigation/expand_less" : "navigation/expand_more"
                onClicked: frame.expanded = !frame.expanded
            }
            IconButton {
                objectName: "closePlotButton"
                visible: frame.closable
                iconName: "navigation/close"
                onClicked: frame.destroy()
            }
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: frame.expanded
    }
}
