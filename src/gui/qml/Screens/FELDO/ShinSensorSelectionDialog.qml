import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The sensor for one shin of a player: one of the unassigned connected devices.
Dialog {
    id: dialog
    objectName: "shinSelectionDialog"

    property string side: "left"
    property string selectedSerial: ""
    // Emitted when the dialog closes, accepted or not; empty when nothing was chosen.
    signal done(string side, string serial)

    title: qsTr("Device selection")
    width: Math.max(Units.dp(420), implicitWidth)
    dismissOnTap: false
    positiveButton.enabled: selectedSerial !== ""

    property bool acceptedChoice: false

    function openFor(whichSide) {
        side = whichSide
        open()
    }

    onAboutToShow: {
        selectedSerial = ""
        acceptedChoice = false
        devUnassignedModel.updateFilter()
    }
    onAccepted: acceptedChoice = true
    onClosed: done(side, acceptedChoice ? selectedSerial : "")

    RowLayout {
        width: parent.width
        Label { Layout.fillWidth: true; text: devUnassignedModel.Count + qsTr(" unassigned Devices") }
        Button {
            objectName: "shinIdentifyAllButton"
            text: qsTr("Identify all")
            onClicked: setupController.identifyAllUnassignedDevices(kitModel)
        }
    }
    Column {
        objectName: "noUnassignedShinDevices"
        visible: devUnassignedModel.Count === 0
        width: parent.width
        Label { text: qsTr("No unassigned devices"); style: "subheading" }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("There are no available devices for assigning to a kit. Either release a device from an existing kit or connect more devices.")
        }
    }
    ListView {
        id: list
        width: parent.width
        height: Math.min(contentHeight, Units.dp(300))
        clip: true
        model: devUnassignedModel
        delegate: Rectangle {
            objectName: "shinDevice_" + model.Name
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
