import QtQuick 2.15
import Material 0.3

// "Roles": the online devices with their positioning role and link quality.
Item {
    id: page
    objectName: "rolesPage"

    Card {
        anchors.fill: parent
        anchors.leftMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.rightMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)
        DeviceList {
            anchors.fill: parent
            anchors.margins: Units.dp(8)
            model: devOnlineModel
        }
    }
}
