import QtQuick 2.15
import Material 0.3

// The athletes: their kits of a left and a right foot sensor; "+" opens the
// athlete configuration for a new kit.
Item {
    id: page
    objectName: "athletesPage"

    Card {
        anchors.fill: parent
        anchors.leftMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.rightMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)

        AthletesList {
            anchors.fill: parent
            anchors.margins: Units.dp(8)
            editable: true
        }

        ActionButton {
            objectName: "newAthleteButton"
            anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(16) }
            iconName: "content/add"
            onClicked: mainWindow.athleteConfigDialog.openForNewKit()
        }
    }
}
