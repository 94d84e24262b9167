import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import "../.."
import "../../Dialogs"

// The runs: one row per run with athlete, run time, number, description and
// start; a click or "+" opens the run page.
Item {
    id: page
    objectName: "runsPage"

    readonly property real sideMargin: mainWindow.dynamicMargin

    // The finished run's time: the run's own start and stop when both are
    // set, else the measurement's; "Running..." while it is not finished.
    function runTime(start, stop, runStart, runStop) {
        if (!commonScripts.isValidDate(start) || !commonScripts.isValidDate(stop) || stop <= start)
            return qsTr("Running...")
        if (commonScripts.isValidDate(runStart) && commonScripts.isValidDate(runStop))
            return commonScripts.msToTimeString(runStop - runStart)
        return commonScripts.msToTimeString(stop - start)
    }

    function openRun(measurement) {
        dialogIO.title = qsTr("Loading")
        if (measurement)
            dialogIO.open()
        pageStack.push(Qt.resolvedUrl("MeasurementDetails.qml"), measurement ? { activeMeasurement: measurement } : {})
    }

    Card {
        anchors.fill: parent
        anchors.leftMargin: page.sideMargin + Units.dp(8)
        anchors.rightMargin: page.sideMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)

        RowLayout {
            id: head
            width: parent.width
            height: Units.dp(48)
            Label { text: qsTr("Athlete"); style: "subheading"; Layout.preferredWidth: Units.dp(180); Layout.leftMargin: Units.dp(16) }
            Label { text: qsTr("Run Info"); style: "subheading"; Layout.fillWidth: true }
            Label { text: qsTr("Date"); style: "subheading"; Layout.preferredWidth: Units.dp(160) }
            IconButton {
                objectName: "filterRunsButton"
                iconName: "action/settings"
                Layout.rightMargin: Units.dp(16)
                onClicked: filterDialog.open()
            }
        }

        RowLayout {
            objectName: "noRunsRow"
            anchors.top: head.bottom
            x: Units.dp(16)
            visible: list.count === 0
            Label { text: qsTr("No Runs yet") }
            IconButton {
                iconName: "action/info_outline"
                onClicked: {
                    dialogExplanation.title = qsTr("No Runs yet")
                    dialogExplanation.explanationText = qsTr("This list will display all your Runs.")
                    dialogExplanation.open()
                }
            }
        }

        ListView {
            id: list
            objectName: "runsList"
            anchors { top: head.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; margins: Units.dp(8) }
            clip: true
            spacing: Units.dp(6)
            model: filteredMeasurementsModel
            Controls.ScrollBar.vertical: Controls.ScrollBar {}
            delegate: Rectangle {
                width: list.width
                height: Units.dp(52)
                color: rowArea.containsMouse ? "#f3f3f3" : "white"
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: page.openRun(measurementsModel.getByIdString(model.MeasurementID))
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Units.dp(8)
                    spacing: Units.dp(8)
                    Label {
                        Layout.preferredWidth: Units.dp(180)
                        text: model.LabelText || ""
                        color: Theme.accentColor
                        font.pixelSize: Units.dp(16)
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "runTimeLabel"
                        text: page.runTime(model.StartTime, model.StopTime, model.RunStartTime, model.RunStopTime)
                        Layout.preferredWidth: Units.dp(90)
                    }
                    Rectangle {
                        Layout.preferredWidth: Units.dp(28)
                        Layout.preferredHeight: Units.dp(22)
                        border.color: Theme.accentColor
                        radius: Units.dp(3)
                        Label { anchors.centerIn: parent; text: model.RunNumber !== undefined ? String(model.RunNumber) : ""; style: "caption" }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: model.RunDescription || ""
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.preferredWidth: Units.dp(160)
                        text: commonScripts.isValidDate(model.RunStartTime) ? commonScripts.getFormattedDateTime(model.RunStartTime)
                                                                             : commonScripts.getFormattedDateTime(model.StartTime)
                    }
                    IconButton {
                        iconName: "action/delete"
                        onClicked: {
                            deleteDialog.measurementId = model.MeasurementID
                            deleteDialog.label = model.LabelText || ""
                            deleteDialog.open()
                        }
                    }
                }
            }
        }

        ActionButton {
            objectName: "newRunButton"
            anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(16) }
            iconName: "content/add"
            action: Action {
                name: qsTr("&New")
                shortcut: "Ctrl+N"
                onTriggered: page.openRun(null)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteRunDialog"
        property string measurementId
        property string label
        title: qsTr("Delete Run")
        positiveButtonText: qsTr("Delete")
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Are you sure to delete the following Run?") }
        Label { text: deleteDialog.label; color: Theme.accentColor }
        onAccepted: measurementsModel.deleteMeasurement(measurementId)
    }

    // Date and athlete filter of the run list.
    DialogFilterMeasurements {
        id: filterDialog
        objectName: "filterRunsDialog"
        title: qsTr("Filter Runs")
    }
}
