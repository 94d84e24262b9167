import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Cloud synchronisation state and a manual start.
Dialog {
    id: dialog
    objectName: "syncDialog"

    readonly property bool syncing: String(cloudSync.stateString).indexOf("Sync:") >= 0

    title: qsTr("Korvan Cloud Sync")
    width: Math.max(Units.dp(450), implicitWidth)
    dismissOnTap: false
    negativeButton.visible: false
    positiveButtonText: qsTr("Done")

    RowLayout {
        Label { text: qsTr("Status:"); color: Theme.accentColor }
        Label { Layout.fillWidth: true; text: cloudSync.stateString; wrapMode: Text.Wrap }
    }
    RowLayout {
        visible: dialog.syncing
        ProgressCircle { indeterminate: true; Layout.preferredWidth: Units.dp(32); Layout.preferredHeight: Units.dp(32) }
        Label { text: qsTr("Please wait...") }
    }
    RowLayout {
        visible: !dialog.syncing
        IconButton { iconName: "notification/sync"; size: Units.dp(32); onClicked: cloudSync.autoSync() }
        Label { text: qsTr("Synchronize") }
    }
}
