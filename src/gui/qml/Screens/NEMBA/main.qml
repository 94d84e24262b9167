import QtQuick 2.15
import Material 0.3
import "../../Components"

// The data-logger edition: measurements and devices, in expert mode also tests.
EditionWindow {
    id: mainWindow

    primary: "#008CA0"
    accent: "#3f535c"
    profileActionName: qsTr("Session")
    maxActions: 4
    maxActionsWithDrawer: 3
    welcomeOnMobile: false
    logLinkMessages: true
    pagesNormal: [
        { url: "qrc:/qml/Measurements.qml", title: qsTr("Measurements") },
        { url: "qrc:/qml/Components/DevicesListModifyable.qml", title: qsTr("Devices") }
    ]
    pagesExpert: pagesNormal.concat([{ url: "qrc:/qml/Screens/zProbe/Tests.qml", title: qsTr("Tests") }])
}
