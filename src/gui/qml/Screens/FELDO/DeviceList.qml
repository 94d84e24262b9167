import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import DecaRoleEnum 1.0
import "../.."
import "../../Dialogs"
import "deca.js" as Deca

// Devices with their link, WiFi quality, ping, battery, state and
// positioning role; a long press or the settings button opens their settings.
ListView {
    id: list
    objectName: "rolesDeviceList"

    clip: true
    spacing: Units.dp(4)
    Controls.ScrollBar.vertical: Controls.ScrollBar {}

    Scripts { id: scripts }

    Label {
        visible: list.count === 0
        x: Units.dp(8)
        text: qsTr("No devices online")
    }

    delegate: Rectangle {
        id: row
        width: list.width
        height: Units.dp(48)
        readonly property int role: model.DeviceRole || 0

        MouseArea {
            anchors.fill: parent
            onPressAndHold: settings.openFor(model.Name, model.BluetoothEnabled, model.Firmware,
                                             model.BatteryVoltage, model.MemoryLevel, row.role)
        }
        RowLayout {
            anchors.fill: parent
            spacing: Units.dp(8)
            IconButton {
                iconName: "image/korvan"
                color: "red"
                onClicked: setupController.setIdentifyDevice(model.Name, true)
            }
            Label {
                text: Deca.shownDeviceId(row.role, model.DecaEUI || "0") + "  " + (model.DeviceLabel || model.Name || "")
                Layout.preferredWidth: Units.dp(160)
                elide: Text.ElideRight
            }
            Icon { name: Deca.linkIcon(!!model.UsbConnected, !!model.BtConnected, !!model.Online) }
            Label { text: (model.WifiQuality || 0) + "%"; Layout.preferredWidth: Units.dp(40) }
            Label { text: Math.round(model.PingTime || 0) + "ms"; Layout.preferredWidth: Units.dp(50) }
            Icon { name: scripts.getBatteryLevelIcon(model.BatteryVoltage || 0, !!model.IsCharging) }
            Label { text: model.DevStateString || ""; Layout.fillWidth: true; elide: Text.ElideRight }
            Icon { name: Deca.roleIcon(row.role) }
            Label { text: qsTr("Address:") + " " + (model.DecaAddress || 0) }
            IconButton {
                objectName: "deviceSettingsButton_" + (model.Name || "")
                iconName: "action/settings"
                onClicked: settings.openFor(model.Name, model.BluetoothEnabled, model.Firmware,
                                            model.BatteryVoltage, model.MemoryLevel, row.role)
            }
        }
    }

    Dialog {
        id: settings
        objectName: "deviceSettingsDialog"
        property string serial
        property string firmware
        property real battery
        property real memory
        title: qsTr("Device Settings")
        positiveButtonText: qsTr("Save")
        negativeButtonText: qsTr("Abort")

        function openFor(serialText, bluetooth, firmwareText, volts, memoryLevel, role) {
            serial = serialText || ""
            firmware = firmwareText !== undefined ? String(firmwareText) : ""
            battery = volts || 0
            memory = memoryLevel || 0
            bluetoothSwitch.checked = !!bluetooth
            anchorChoice.checked = role !== DecaRole.ROLE_TAG
            tagChoice.checked = role === DecaRole.ROLE_TAG
            open()
        }

        onAccepted: setupController.setDecaRole(serial, anchorChoice.checked)

        GridLayout {
            width: parent.width
            columns: 2
            Label { text: qsTr("Serial number") } Label { text: settings.serial }
            Label { text: qsTr("Bluetooth") }
            Switch {
                id: bluetoothSwitch
                onClicked: setupController.setBluetoothEnabled(settings.serial, checked)
            }
            Label { text: qsTr("Bluetooth Module Enabled"); Layout.columnSpan: 2; style: "caption" }
            Label { text: qsTr("Firmware revision") } Label { text: settings.firmware }
            Label { text: qsTr("Battery voltage") } Label { text: settings.battery.toFixed(2) + "V" }
            Label { text: qsTr("Memory level") }
            // The slider takes what the captions leave (longer in other languages).
            RowLayout {
                Layout.fillWidth: true
                Slider {
                    Layout.fillWidth: true
                    enabled: false
                    minimumValue: 0
                    maximumValue: 100
                    value: settings.memory
                    numericValueLabel: true
                }
                // Every recording on the device goes: asked first.
                IconButton {
                    objectName: "eraseDeviceDataButton"
                    iconName: "content/delete_sweep"
                    onClicked: {
                        eraseDialog.deviceSerial = settings.serial
                        settings.close()
                        eraseDialog.open()
                    }
                }
            }
            Label { text: qsTr("Device Configuration"); Layout.columnSpan: 2; style: "subheading" }
            ExclusiveGroup { id: roleGroup }
            RadioButton { id: anchorChoice; text: qsTr("Anchor / Timemaster"); exclusiveGroup: roleGroup }
            RadioButton { id: tagChoice; text: qsTr("Tag"); exclusiveGroup: roleGroup }
        }
    }

    DialogDeleteMeasurements { id: eraseDialog }
}
