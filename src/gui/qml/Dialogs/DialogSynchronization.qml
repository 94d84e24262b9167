import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Cloud synchronisation state and a manual start. A run's progress and its
// end are shown here, not in a second dialog over this one.
Dialog {
    id: dialog
    objectName: "syncDialog"

    readonly property bool syncing: String(cloudSync.stateString).indexOf("Sync:") >= 0
    // The run's progress (0..1) and its last word, from the synchronisation's reports.
    property real runProgress: 0
    property string runResult: ""

    function showProgress(text, progress) {
        if (progress === -1) {
            runResult = qsTr("Error: ") + text
        } else if (progress === 1) {
            runResult = qsTr("Finished")
            runProgress = 1
        } else if (progress >= 0) {
            runResult = ""
            runProgress = progress
        }
    }

    title: qsTr("Korvan Cloud Sync")
    width: Math.max(Units.dp(450), implicitWidth)
    dismissOnTap: false
    negativeButton.visible: false
    positiveButtonText: qsTr("Done")

    onAboutToShow: {
        runProgress = 0
        runResult = ""
        notificationHub.progressIO.connect(showProgress)
    }
    onClosed: notificationHub.progressIO.disconnect(showProgress)

    RowLayout {
        width: parent.width
        Label { text: qsTr("Status:"); color: Theme.accentColor }
        Label { Layout.fillWidth: true; text: cloudSync.stateString; wrapMode: Text.Wrap }
    }
    RowLayout {
        visible: dialog.syncing
        spacing: Units.dp(8)
        ProgressCircle {
            objectName: "syncProgress"
            Layout.preferredWidth: Units.dp(40)
            Layout.preferredHeight: Units.dp(40)
            indeterminate: dialog.runProgress <= 0
            value: dialog.runProgress
            Label {
                anchors.centerIn: parent
                visible: !parent.indeterminate
                text: Math.round(dialog.runProgress * 100) + "%"
                font.pixelSize: Units.dp(10)
            }
        }
        Label { text: qsTr("Please wait...") }
    }
    Label {
        objectName: "syncResult"
        visible: !dialog.syncing && dialog.runResult !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: dialog.runResult
    }
    RowLayout {
        visible: !dialog.syncing
        IconButton { iconName: "notification/sync"; size: Units.dp(32); onClicked: cloudSync.autoSync() }
        Label { text: qsTr("Synchronize") }
    }
}
