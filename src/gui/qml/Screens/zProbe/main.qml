import QtQuick 2.15
import Material 0.3
import "../../Components"

// The device-test edition: the event logs and the test page, nothing else.
EditionWindow {
    id: mainWindow

    primary: "blue"
    accent: "red"
    showStandardActions: false
    showSplash: false
    showWelcome: false
    showTransferProgress: false
    reloadAtStart: []
    pagesNormal: [
        { url: "qrc:/qml/Screens/zProbe/EventLog.qml", title: qsTr("Event Log") },
        { url: "qrc:/qml/Screens/zProbe/Tests.qml", title: qsTr("Tests") }
    ]
}
