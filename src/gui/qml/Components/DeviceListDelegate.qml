import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import DeviceStateEnum 1.0
import DeviceRoleEnum 1.0

// One device row with its settings dialog.
Item {
    id: row

    property bool kitInMeasurement: false
    signal eyeIconClicked(bool liveMode)

    readonly property bool running: model.DevState === DeviceState.STATE_RUNNING
    readonly property string calibrationText: {
        var d = model.LastCalib
        return d && !isNaN(d) ? Qt.formatDate(d, helper.getDateFormat()) : ""
    }

    implicitHeight: Units.dp(48)
    height: implicitHeight

    MouseArea {
        anchors.fill: parent
        onPressAndHold: settings.open()
    }

    RowLayout {
        anchors.fill: parent
        spacing: Units.dp(8)

        IconButton {
            iconName: "image/korvan"
            color: "red"
            onClicked: setupController.setTimedIdentifyDevice(model.Name)
        }
        Icon {
            name: model.Online ? (model.UsbConnected ? "device/usb"
                                                     : (model.BtConnected ? "device/bluetooth" : "device/network_wifi"))
                               : "device/usb_unconnected"
        }
        Label {
            objectName: "deviceLabel"
            Layout.fillWidth: true
            text: model.DeviceLabel !== undefined ? model.DeviceLabel : ""
            elide: Text.ElideRight
        }
        Icon {
            name: commonScripts.getBatteryLevelIcon(model.BatteryVoltage, model.IsCharging)
            color: commonScripts.getBatteryLevelColor(model.BatteryVoltage)
        }
        Label {
            visible: !row.kitInMeasurement
            // Columns line up across the rows; a longer text (another language) widens its own.
            Layout.preferredWidth: Math.max(Units.dp(150), implicitWidth)
            text: qsTr("Calibrated: ") + (row.calibrationText !== "" ? row.calibrationText : qsTr("(never)"))
        }
        Label {
            objectName: "deviceStateLabel"
            Layout.preferredWidth: Math.max(Units.dp(170), implicitWidth)
            text: model.DevStateString !== undefined ? model.DevStateString : ""
            color: Theme.accentColor
            opacity: 0.6
        }
        Button {
            Layout.preferredWidth: Math.max(Units.dp(150), implicitWidth)
            text: model.BtConnected ? qsTr("Disconnect Bt") : qsTr("Connect Bt")
            onClicked: model.BtConnected ? devManager.disconnectDeviceQml(model.Name)
                                         : devManager.tryConnectToDevice(model.Name)
        }
        IconButton {
            id: eye
            objectName: "plotDeviceButton"
            visible: row.kitInMeasurement
            iconName: "action/visibility"
            onClicked: row.eyeIconClicked(row.running)
            SequentialAnimation on color {
                running: row.running && row.kitInMeasurement
                loops: Animation.Infinite
                ColorAnimation { to: "dodgerblue"; duration: 1000 }
                ColorAnimation { to: Theme.light.iconColor; duration: 1000 }
                onRunningChanged: if (!running) eye.color = Theme.light.iconColor
            }
        }
        IconButton {
            objectName: "deviceSettingsButton"
            iconName: "action/settings"
            onClicked: settings.open()
        }
    }

    Dialog {
        id: settings
        title: qsTr("Device Settings")
        width: Math.max(Units.dp(550), implicitWidth)
        negativeButtonText: ""
        negativeButton.visible: false
        positiveButtonText: qsTr("Close")
        property bool confirmDelete: false
        property bool deleting: false
        onAboutToShow: { confirmDelete = false; deleting = false }

        Flow {
            width: parent.width
            spacing: Units.dp(8)
            Tile {
                caption: qsTr("Serial number")
                Label { text: model.Name }
            }
            Tile {
                caption: qsTr("Firmware revision")
                Label { text: model.Firmware !== undefined ? String(model.Firmware) : "" }
            }
            Tile {
                caption: qsTr("Bluetooth")
                Switch {
                    text: qsTr("Bluetooth Module Enabled")
                    checked: model.BluetoothEnabled === true
                    onClicked: setupController.setBluetoothEnabled(model.Name, checked)
                }
            }
            Tile {
                caption: qsTr("Device Label")
                TextField {
                    width: Units.dp(210)
                    placeholderText: model.DeviceLabel !== undefined ? model.DeviceLabel : ""
                    onTextChanged: if (activeFocus) devModel.setDataBySerial(model.Name, text, DeviceRoles.DeviceLabel)
                }
            }
            Tile {
                caption: qsTr("Battery voltage")
                Label { text: model.BatteryVoltage + "V" }
                Label {
                    visible: model.IsCharging === true && model.ChargingCurrent > 0
                    text: qsTr("Charging: ") + model.ChargingCurrent + " mA"
                }
            }
            Tile {
                caption: qsTr("Memory level")
                RowLayout {
                    visible: !settings.confirmDelete && !settings.deleting
                    width: parent.width
                    Slider {
                        Layout.fillWidth: true
                        enabled: false
                        minimumValue: 0
                        maximumValue: 100
                        value: model.MemoryLevel !== undefined ? model.MemoryLevel : 0
                        knobLabel: value + "%"
                    }
                    IconButton {
                        iconName: "content/delete_sweep"
                        onClicked: settings.confirmDelete = true
                    }
                }
                RowLayout {
                    visible: settings.confirmDelete
                    Label { text: qsTr("Really delete data?") }
                    Button {
                        text: qsTr("Yes")
                        onClicked: {
                            setupController.deleteMeasurementsOnDevice(model.Name)
                            settings.confirmDelete = false
                            settings.deleting = true
                            deleteProgress.value = 0
                            deleteAnimation.restart()
                        }
                    }
                }
                Column {
                    visible: settings.deleting
                    width: parent.width
                    Label { text: qsTr("Deleting data. Please wait...") }
                    ProgressBar {
                        id: deleteProgress
                        width: parent.width
                        NumberAnimation on value {
                            id: deleteAnimation
                            running: false
                            from: 0; to: 1; duration: 5000
                            onFinished: settings.deleting = false
                        }
                    }
                }
            }
            Tile {
                caption: qsTr("Calibration")
                Label {
                    text: qsTr("Calibrated: ") + (row.calibrationText !== "" ? row.calibrationText : qsTr("(never)"))
                }
                Button {
                    text: qsTr("Calibrate")
                    objectName: "calibrateButton"
                    onClicked: {
                        settings.close()
                        deviceCalibrationDialog.deviceName = model.DeviceLabel !== undefined ? model.DeviceLabel : ""
                        deviceCalibrationDialog.deviceSerial = model.Name
                        deviceCalibrationDialog.open()
                    }
                }
            }
        }
    }
}
