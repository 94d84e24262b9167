import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The measurements of the session in three groups: active, pending, finished.
Item {
    id: page
    objectName: "measurementsPage"

    property date now: new Date()

    height: Math.max(grid.implicitHeight + Units.dp(100), mainWindow.height - Units.dp(160))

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
        anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(24) }
        anchors.bottomMargin: finished.isAtBottom ? -100 : Units.dp(24)
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 200 } }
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
