import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Fetching and clearing the event logs of every connected device.
Item {
    id: page
    objectName: "eventLogPage"

    implicitHeight: card.height + Units.dp(16)

    Card {
        id: card
        x: mainWindow.dynamicMargin + Units.dp(8)
        y: Units.dp(8)
        width: page.width - 2 * x
        height: row.implicitHeight + Units.dp(32)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: Units.dp(16)
            Label { text: qsTr("Event Logs"); style: "title"; Layout.fillWidth: true }
            IconButton {
                objectName: "uploadEventLogButton"
                iconName: "file/file_upload"
                onClicked: setupController.requestEventLog()
            }
            IconButton {
                objectName: "deleteEventLogButton"
                iconName: "content/delete_sweep"
                onClicked: setupController.deleteEventLog()
            }
        }
    }
}
