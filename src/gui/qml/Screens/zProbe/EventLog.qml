import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Fetching and clearing the event logs of every connected device.
Item {
    id: page
    objectName: "eventLogPage"

    // What the last button did.
    property string message: ""
    // Where the event logs read since the last upload click went, one line per device.
    property var savedLogs: []

    Connections {
        target: setupController
        function onEventLogSaved(serial, path, saved) {
            var line = saved ? qsTr("Event log of %1 saved: %2").arg(serial).arg(path)
                             : qsTr("The event log of %1 could not be saved: %2").arg(serial).arg(path)
            page.savedLogs = page.savedLogs.concat([line])
            page.message = page.savedLogs.join("\n")
        }
    }

    implicitHeight: card.height + Units.dp(16)

    Card {
        id: card
        x: mainWindow.dynamicMargin + Units.dp(8)
        y: Units.dp(8)
        width: page.width - 2 * x
        height: row.implicitHeight + messageLabel.implicitHeight + Units.dp(40)

        Label {
            id: messageLabel
            objectName: "eventLogMessage"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Units.dp(16) }
            wrapMode: Text.Wrap
            text: page.message
        }

        RowLayout {
            id: row
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(16) }
            Label { text: qsTr("Event Logs"); style: "title"; Layout.fillWidth: true }
            IconButton {
                objectName: "uploadEventLogButton"
                iconName: "file/file_upload"
                // The devices' logs go to the application log line by line: the user is told so,
                // and told when there is no device to read from.
                onClicked: {
                    var count = devOnlineModel.Count
                    if (count === 0) {
                        page.message = qsTr("No connected devices: there is no event log to read.")
                        return
                    }
                    page.savedLogs = []
                    setupController.requestEventLog()
                    page.message = qsTr("Reading the event logs of %1 connected devices. Their entries are "
                                        + "written to the application log.").arg(count)
                }
            }
            IconButton {
                objectName: "deleteEventLogButton"
                iconName: "content/delete_sweep"
                onClicked: {
                    if (devOnlineModel.Count === 0) {
                        page.message = qsTr("No connected devices: there is no event log to delete.")
                        return
                    }
                    setupController.deleteEventLog()
                    page.message = qsTr("Deleting the event logs of %1 connected devices.").arg(devOnlineModel.Count)
                }
            }
        }
    }
}
