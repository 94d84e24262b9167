import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The measurements of the session in three groups: active, pending, finished.
Item {
    id: page
    objectName: "measurementsPage"

    property date now: new Date()

    // What the page area shows of the page (PageArea sets both): the page fills at least
    // the area, and its floating button stays at the bottom of what is seen.
    property real areaHeight: 0
    property real visibleBottom: height
    height: Math.max(grid.implicitHeight + Units.dp(100), areaHeight)

    function openMeasurement(id) {
        var measurement = measurementsModel.getByIdString(id)
        if (measurement)
            mainWindow.pageStack.push(Qt.resolvedUrl("MeasurementDetails.qml"), { activeMeasurement: measurement })
    }

    Timer {
        interval: 1000
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: {
            measurementsModel.updateMeasurementsStatus()
            page.now = new Date()
        }
    }

    GridLayout {
        id: grid
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(8) }
        columns: 2
        columnSpacing: Units.dp(8)
        rowSpacing: Units.dp(8)

        MeasurementsList {
            objectName: "activeList"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.preferredHeight: Units.dp(230)
            header: qsTr("Active")
            itemColor: "#fff1a7"
            fullEntry: true
            showDeleteButton: false
            dateTime: page.now
            model: filteredMeasurementsActiveModel
            emptyLabel: qsTr("No active measurements.")
            emptyDescription: qsTr("The currently active measurement will show up here.")
            onOpen: page.openMeasurement(id)
            onDeleteRequested: { deleteDialog.measurementID = id; deleteDialog.measurementName = name; deleteDialog.open() }
        }
        MeasurementsList {
            objectName: "pendingList"
            Layout.fillWidth: true
            Layout.preferredHeight: Units.dp(300)
            header: qsTr("Pending")
            itemColor: "#ccf5ff"
            dateTime: page.now
            model: filteredMeasurementsPendingModel
            emptyLabel: qsTr("No pending measurements.")
            emptyDescription: qsTr("Set a new measurement to show up here.")
            onOpen: page.openMeasurement(id)
            onDeleteRequested: { deleteDialog.measurementID = id; deleteDialog.measurementName = name; deleteDialog.open() }
        }
        MeasurementsList {
            id: finished
            objectName: "finishedList"
            Layout.fillWidth: true
            Layout.preferredHeight: Units.dp(300)
            header: qsTr("Finished")
            itemColor: "#DAFFC7"
            dateTime: page.now
            model: filteredMeasurementsFinishedModel
            emptyLabel: qsTr("No finished measurements.")
            emptyDescription: qsTr("Completed measurements will show up here.")
            onOpen: page.openMeasurement(id)
            onDeleteRequested: { deleteDialog.measurementID = id; deleteDialog.measurementName = name; deleteDialog.open() }
        }
    }

    ActionButton {
        objectName: "newMeasurementButton"
        anchors { right: parent.right; margins: Units.dp(24) }
        // Slides out below the page at the end of the finished list, not to hide its last row.
        y: Math.min(page.height, page.visibleBottom) - (finished.isAtBottom ? -100 : height + Units.dp(24))
        iconName: "content/add"
        action: Action {
            name: qsTr("&New")
            shortcut: "Ctrl+N"
            onTriggered: mainWindow.pageStack.push(Qt.resolvedUrl("MeasurementDetails.qml"), { activeMeasurement: null })
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteMeasurementDialog"
        property string measurementID
        property string measurementName
        title: qsTr("Delete Measurement")
        text: qsTr("Are you sure to delete the following measurement?")
        positiveButtonText: qsTr("Delete")
        Label { text: deleteDialog.measurementName; color: Theme.accentColor }
        onAccepted: measurementsModel.deleteMeasurement(measurementID)
    }
}
