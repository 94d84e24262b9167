import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Device selection": one unassigned connected device for a kit role.
Dialog {
    id: dialog
    objectName: "deviceSelectionDialog"

    property string kitID
    property int role: 260
    property string selectedSerial

    title: qsTr("Device selection")
    width: Math.max(Units.dp(420), implicitWidth)
    dismissOnTap: false
    positiveButton.enabled: selectedSerial !== ""

    onAboutToShow: {
        selectedSerial = ""
        devUnassignedModel.updateFilter()
    }
    onAccepted: {
        kitModel.setDataByID(kitID, selectedSerial, role)
        setupController.setDeviceColor(selectedSerial, role === 260 ? 0x1F8FFF : 0xFFA600)
        setupController.setIdentifyDevice(selectedSerial, true)
    }

    RowLayout {
        width: parent.width
        Label { Layout.fillWidth: true; text: devUnassignedModel.Count + qsTr(" unassigned Devices") }
        Button { text: qsTr("Identify all"); onClicked: setupController.identifyAllUnassignedDevices(kitModel) }
    }
    Column {
        width: parent.width
        visible: devUnassignedModel.Count === 0
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("No unassigned devices"); style: "subheading" }
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Please release or connect more devices.") }
    }
    ListView {
        id: list
        width: parent.width
        height: Math.min(contentHeight, Units.dp(300))
        clip: true
        model: devUnassignedModel
        delegate: Rectangle {
            objectName: "unassignedDevice_" + model.Name
            width: list.width
            height: Units.dp(40)
            color: model.Name === dialog.selectedSerial ? Theme.backgroundColor : "white"
            RowLayout {
                anchors.fill: parent
                Icon { name: "image/korvan"; color: "red" }
                Icon { name: model.UsbConnected ? "device/usb" : "device/usb_unconnected" }
                Label { Layout.fillWidth: true; text: model.Name }
                Icon {
                    name: commonScripts.getBatteryLevelIcon(model.BatteryVoltage, model.IsCharging)
                    color: commonScripts.getBatteryLevelColor(model.BatteryVoltage)
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    dialog.selectedSerial = model.Name
                    setupController.setDeviceColor(model.Name, 0xFFFFFF)
                    setupController.setTimedIdentifyDevice(model.Name)
                }
            }
        }
    }
}
