import QtQuick 2.15
import Material 0.3
import "../../Components"
import "../../Dialogs"

// The running edition's main window: runs and athletes, in expert mode also
// devices and tests; the athlete dialogs every page opens live here.
EditionWindow {
    id: mainWindow

    primary: "#FD0B17"
    accent: "#1e697c"
    showLogo: false
    showWelcome: false
    linkMessagesToSnackbar: false
    drawerOnMobile: true
    maxActions: 4
    maxActionsWithDrawer: 3
    maxWidth: Device.isMobile ? Units.dp(4000) : Units.dp(1000)
    pagesNormal: [
        { url: "qrc:/qml/Screens/TEMPA/Runs.qml", title: qsTr("Runs") },
        { url: "qrc:/qml/Screens/TEMPA/Athletes.qml", title: qsTr("Athletes") }
    ]
    pagesExpert: pagesNormal.concat([
        { url: "qrc:/qml/Components/DevicesListModifyable.qml", title: qsTr("Devices") },
        { url: "qrc:/qml/Screens/zProbe/Tests.qml", title: qsTr("Tests") }
    ])

    property alias athleteConfigDialog: athleteDialog

    syncAlwaysEnabled: true

    Component.onCompleted: {
        if (!helper.isBasePathWritable()) {
            dialogExplanation.title = qsTr("Error")
            dialogExplanation.explanationText = qsTr("Storage path not writable: ") + helper.getBasePath()
            dialogExplanation.open()
        }
    }

    AthleteConfigDialog { id: athleteDialog; objectName: "athleteConfigDialog" }
}
