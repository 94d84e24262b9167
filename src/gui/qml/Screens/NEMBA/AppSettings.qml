import QtQuick 2.15
import "../../Components"

// The data-logger edition's block inside the settings dialog.
SettingSwitchBlock {
    title: qsTr("Auto Connect Bluetooth")
    settingKey: "Interfaces/AutoConnectBluetooth"
    switchObjectName: "autoConnectSwitch"
}
