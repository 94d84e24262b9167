import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import "../.."

// "Sensor Selection": the devices not assigned to any athlete.
Dialog {
    id: dialog
    objectName: "sensorSelectionDialog"

    property string kitID
    property int role: 0
    property string selectedSerial: ""
    signal chosen(int role, string serial)

    title: qsTr("Sensor Selection")
    width: Math.max(Units.dp(420), implicitWidth)
    positiveButton.enabled: selectedSerial !== ""

    function openFor(forRole) {
        role = forRole
        selectedSerial = ""
        devUnassignedModel.setRunningKitID(kitID)
        open()
    }

    onAccepted: chosen(role, selectedSerial)

    Scripts { id: scripts }

    Label { text: devUnassignedModel.Count + qsTr(" unassigned Devices"); style: "subheading" }
    ColumnLayout {
        width: parent.width
        visible: devUnassignedModel.Count === 0
        Label { text: qsTr("No unassigned devices"); style: "body2" }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("There are no available devices for assigning to an athlete. Either release a device from an existing kit or connect more devices.")
        }
    }
    ListView {
        id: list
        width: parent.width
        height: Math.min(contentHeight, Units.dp(300))
        clip: true
        model: devUnassignedModel
        delegate: Rectangle {
            objectName: "unassignedDevice_" + (model.Name || "")
            width: list.width
            height: Units.dp(44)
            color: dialog.selectedSerial === model.Name ? "#e0f2f1" : "white"
            MouseArea { anchors.fill: parent; onClicked: dialog.selectedSerial = model.Name || "" }
            RowLayout {
                anchors.fill: parent
                Icon { name: "image/korvan"; color: "red" }
                Label { text: model.Name || ""; Layout.fillWidth: true }
                Icon { name: scripts.getBatteryLevelIcon(model.BatteryVoltage || 0, false) }
            }
        }
    }
}
