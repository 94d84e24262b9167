import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The sensor of one kit role: role icon, link and battery.
RowLayout {
    property string iconName
    property color roleColor
    property bool assigned: false
    property bool online: false
    property var voltage: 0
    property bool charging: false

    spacing: 0
    Icon { name: parent.iconName; color: parent.assigned ? parent.roleColor : Theme.backgroundColor }
    Icon {
        visible: parent.assigned
        size: Units.dp(14)
        name: parent.online ? "device/usb" : "device/usb_unconnected"
    }
    Icon {
        visible: parent.assigned && parent.online
        name: commonScripts.getBatteryLevelIcon(parent.voltage, parent.charging)
        color: commonScripts.getBatteryLevelColor(parent.voltage)
    }
}
