import QtQuick 2.15
import QtQuick.Window 2.15
import Material 0.3
import "../../Components"

// The team-sport edition: measurements, device roles, devices, players,
// locations, tests and event logs, always all seven.
EditionWindow {
    id: mainWindow

    primary: "blue"
    accent: "red"
    minimumWidth: Math.min(Units.dp(900), Screen.width - 100)
    minimumHeight: Math.min(Units.dp(700), Screen.height - 100)
    maxWidth: Units.dp(800)
    showSyncAction: false
    profileActionName: qsTr("Session")
    maxActions: 4
    maxActionsWithDrawer: 3
    pagesNormal: [
        { url: "qrc:/qml/Measurements.qml", title: qsTr("Measurements") },
        { url: "qrc:/qml/Screens/FELDO/zRanger.qml", title: qsTr("Roles") },
        { url: "qrc:/qml/Components/DevicesListModifyable.qml", title: qsTr("Devices") },
        { url: "qrc:/qml/Screens/FELDO/Players.qml", title: qsTr("Players") },
        { url: "qrc:/qml/Screens/FELDO/KitsTab.qml", title: qsTr("Locations") },
        { url: "qrc:/qml/Screens/zProbe/Tests.qml", title: qsTr("Tests") },
        { url: "qrc:/qml/Screens/zProbe/EventLog.qml", title: qsTr("Event Log") }
    ]
}
