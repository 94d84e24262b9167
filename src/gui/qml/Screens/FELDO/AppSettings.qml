import QtQuick 2.15
import "../../Components"

// The team-sport edition's block inside the settings dialog.
SettingSwitchBlock {
    title: qsTr("Enable Host Announcer")
    settingKey: "Network/HostAnnouncerActive"
    switchObjectName: "hostAnnouncerSwitch"
}
