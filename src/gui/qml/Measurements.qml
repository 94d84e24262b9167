import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// The measurement list of the editions without a list of their own: one row
// per measurement; a click or the add button opens the edition's detail page.
Item {
    id: page
    objectName: "measurementsPage"

    readonly property string detailsPage: "Screens/" + helper.getAppCodeName() + "/MeasurementDetails.qml"
    readonly property real sideMargin: typeof mainWindow === "undefined" ? 0 : mainWindow.dynamicMargin

    function openDetails(measurement) {
        var properties = measurement ? { activeMeasurement: measurement } : {}
        pageStack.push(Qt.resolvedUrl(detailsPage), properties)
    }

    Scripts { id: scripts }

    Card {
        id: card
        anchors.fill: parent
        anchors.leftMargin: page.sideMargin + Units.dp(8)
        anchors.rightMargin: page.sideMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)

        RowLayout {
            objectName: "noMeasurementsRow"
            x: Units.dp(16)
            y: Units.dp(16)
            visible: filteredMeasurementsModel.Count === 0
            Label { text: qsTr("No measurements yet"); style: "subheading" }
            IconButton {
                iconName: "action/info_outline"
                onClicked: {
                    dialogExplanation.title = qsTr("No measurements yet")
                    dialogExplanation.explanationText = qsTr("This list will display all your measurements.")
                    dialogExplanation.open()
                }
            }
        }

        ListView {
            id: list
            objectName: "measurementsList"
            anchors.fill: parent
            anchors.margins: Units.dp(8)
            clip: true
            spacing: Units.dp(10)
            model: filteredMeasurementsModel
            Controls.ScrollBar.vertical: Controls.ScrollBar {}
            delegate: Rectangle {
                objectName: "measurementRow_" + (model.LabelText || "")
                width: list.width
                height: Units.dp(56)
                color: rowArea.containsMouse ? "#f0f0f0" : "white"
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: page.openDetails(measurementsModel.getByIdString(model.MeasurementID))
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Units.dp(8)
                    spacing: Units.dp(12)
                    ColumnLayout {
                        Layout.preferredWidth: Units.dp(200)
                        Label {
                            Layout.fillWidth: true
                            text: model.LabelText || ""
                            color: Theme.accentColor
                            font.pixelSize: Units.dp(15)
                            wrapMode: Text.Wrap
                        }
                        Label {
                            text: (model.NumberOfDevices || 0) + qsTr(" devices") + "  "
                                  + scripts.secsToTimeString(model.Duration || 0, 3)
                            style: "caption"
                        }
                    }
                    Row {
                        Layout.fillWidth: true
                        spacing: Units.dp(4)
                        Repeater {
                            model: scripts.sensorIcons(TrackIDs || [])
                            Icon { objectName: "trackIcon"; name: modelData; size: Units.dp(20) }
                        }
                    }
                    ColumnLayout {
                        Label { text: qsTr("From"); style: "caption" }
                        Label { text: scripts.getFormattedDateTime(model.StartTime) }
                    }
                    ColumnLayout {
                        Label { text: qsTr("To"); style: "caption" }
                        Label { text: scripts.getFormattedDateTime(model.StopTime) }
                    }
                    IconButton {
                        objectName: "deleteMeasurementButton"
                        iconName: "content/delete_sweep"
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
            objectName: "newMeasurementButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Units.dp(16)
            iconName: "content/add"
            action: Action {
                name: qsTr("&New")
                shortcut: "Ctrl+N"
                onTriggered: page.openDetails(null)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteMeasurementDialog"
        property string measurementId
        property string label
        title: qsTr("Delete Measurement")
        positiveButtonText: qsTr("Delete")
        negativeButtonText: qsTr("Cancel")
        Label { text: qsTr("Are you sure to delete the following measurement?"); wrapMode: Text.Wrap; width: parent.width }
        Label { text: deleteDialog.label; color: Theme.accentColor }
        onAccepted: measurementsModel.deleteMeasurement(measurementId)
    }
}
