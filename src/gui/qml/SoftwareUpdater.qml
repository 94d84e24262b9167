import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import UpdaterStatesEnum 1.0

// Host-software and device-firmware updates.
Dialog {
    id: updater
    title: qsTr("Software Updater")
    width: Math.max(Units.dp(350), implicitWidth)
    dismissOnTap: false
    negativeButton.visible: false
    positiveButtonText: qsTr("Close")

    property string fwStatus: ""
    property string fwCount: "0"
    property string stateText: stateTexts[hostUpdater.updaterState] || ""
    property bool hostSectionShown: false
    // Why the last check or download of the host software ended without an update.
    property string hostError: hostUpdater.errorString || ""
    // Why the last look for sensor firmware found none (the server not reached, its index unusable).
    property string fwError: fwUpdater.checkError || ""
    property bool fwUpdating: false

    readonly property var stateTexts: {
        var texts = {}
        texts[UpdaterStates.Idle] = qsTr("Idle")
        texts[UpdaterStates.CheckingForUpdate] = qsTr("Checking for updates...")
        texts[UpdaterStates.WaitingToDownload] = qsTr("Ready to download")
        texts[UpdaterStates.Downloading] = qsTr("Downloading update...")
        texts[UpdaterStates.Extracting] = qsTr("Extracting update...")
        texts[UpdaterStates.WaitingStartUpdate] = qsTr("Ready to install")
        texts[UpdaterStates.StartingUpdater] = qsTr("Starting updater...")
        texts[UpdaterStates.WaitingToConnect] = qsTr("Waiting for updater...")
        texts[UpdaterStates.UpdaterConnected] = qsTr("Updating and restarting...")
        return texts
    }

    onFwErrorChanged: {
        if (fwError !== "" && !fwUpdating) {
            fwStatus = fwError
            fwProgress.visible = false
        }
    }

    function onUpdatableDevices(number, revision) {
        fwCount = String(number)
        fwProgress.visible = false
        if (number === 0) {
            // Nothing known of the newest firmware: the reason, not "nothing found".
            fwStatus = revision === "0" ? (fwError !== "" ? fwError : qsTr("No update found"))
                     : revision === "NONE" ? qsTr("Unsupported device type") : qsTr("Up-to-date")
            fwUpdateButton.enabled = false
        } else {
            fwStatus = qsTr("Update available") + " (" + revision + ")"
            fwUpdateButton.enabled = true
        }
    }

    function onFirmwareProgress(info, progress, devices) {
        var rounded = Math.round(progress * 100) / 100
        fwProgress.visible = true
        if (progress < 0) {
            // The update ended without success: the updater's words say why and what to do.
            fwUpdating = false
            fwStatus = info
            fwProgress.visible = false
            positiveButton.enabled = true
            fwManualButton.enabled = true
        } else if (rounded >= 1.0) {
            fwUpdating = false
            fwStatus = qsTr("Successfully updated.")
            positiveButton.enabled = true
            positiveButtonText = qsTr("Done")
            fwProgress.visible = false
            fwManualButton.enabled = true
        } else if (rounded >= 0.99) {
            fwProgress.indeterminate = true
            fwProgress.value = 1
            fwStatus = qsTr("Starting up. Please wait...")
        } else {
            fwProgress.indeterminate = false
            fwProgress.value = progress
            fwStatus = qsTr("Updating. Please wait...")
        }
    }

    // While devices enter their update mode nothing else may be started.
    function showUpdateLook() {
        fwUpdating = true
        fwStatus = qsTr("Entering update mode...")
        fwUpdateButton.enabled = false
        fwManualButton.enabled = false
        positiveButton.enabled = false
        fwProgress.visible = true
    }

    // A firmware file the user chose: used only when the updater accepts it.
    function startManualUpdate(fileUrl) {
        if (!fwUpdater.setManualUpdateFile(String(fileUrl)))
            return false
        fwUpdater.setAutomatic(false)
        fwUpdater.start()
        showUpdateLook()
        return true
    }

    // Tied to the dialog's life: a handler connected from script would outlive a closed and
    // deleted dialog and run on its remains.
    Connections {
        target: notificationHub
        function onProgressFwUpdate(info, progress, devices) { updater.onFirmwareProgress(info, progress, devices) }
        function onUpdatableDevices(number, revision) { updater.onUpdatableDevices(number, revision) }
    }

    onOpened: {
        fwProgress.visible = true
        fwProgress.indeterminate = true
        fwProgress.value = 0
        fwStatus = qsTr("Checking for updates...")
        fwCount = "0"
        fwUpdating = false
        fwUpdater.setEnabled(true)
        fwUpdater.downloadLatestFirmware()
        hostSectionShown = String(helper.getSetting("Updater/UpdaterActive")) === "true"
        if (hostSectionShown)
            hostUpdater.checkForUpdate()
    }
    onClosed: fwUpdater.setEnabled(false)

    Connections {
        target: hostUpdater
        ignoreUnknownSignals: true
        function onUpdaterStateChanged() {
            console.debug("QML updater is in state: " + hostUpdater.updaterState)
        }
    }

    Column {
        visible: updater.hostSectionShown
        width: parent.width
        Label { text: helper.nameHostSoftware(); style: "title" }
        Label { visible: !hostUpdater.isOutdated && updater.hostError === ""; text: qsTr("Version is up-to-date") }
        Label {
            objectName: "hostUpdateError"
            visible: updater.hostError !== ""
            text: updater.hostError
            width: parent.width
            wrapMode: Text.Wrap
        }
        Label { visible: hostUpdater.isOutdated; text: qsTr("Update:") + " " + hostUpdater.newestBuild }
        Label { visible: hostUpdater.isOutdated; text: qsTr("Status:") + " " + updater.stateText }
        Button {
            visible: hostUpdater.isOutdated
            readonly property int state: hostUpdater.updaterState
            text: state === UpdaterStates.WaitingToDownload ? qsTr("Download")
                : state === UpdaterStates.WaitingStartUpdate ? qsTr("Start Update") : qsTr("Please Wait...")
            enabled: state === UpdaterStates.WaitingToDownload || state === UpdaterStates.WaitingStartUpdate
            onClicked: state === UpdaterStates.WaitingToDownload ? hostUpdater.startDownloadUpdate()
                                                                 : hostUpdater.launchUpdate()
        }
    }

    Column {
        width: parent.width
        spacing: Units.dp(8)
        Label { objectName: "fwHeading"; text: qsTr("Korvan Sensor Firmware"); style: "title" }
        RowLayout {
            width: parent.width
            spacing: Units.dp(8)
            ProgressCircle {
                id: fwProgress
                Layout.preferredWidth: Units.dp(40)
                Layout.preferredHeight: Units.dp(40)
                indeterminate: true
                Label {
                    objectName: "fwPercent"
                    anchors.centerIn: parent
                    visible: !fwProgress.indeterminate
                    text: Math.round(fwProgress.value * 100) + "%"
                    // "100%" stays inside the circle.
                    font.pixelSize: Units.dp(10)
                }
            }
            Label { objectName: "fwStatus"; text: updater.fwStatus; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }
        // Not known while the newest firmware could not be looked up.
        Label {
            objectName: "fwCount"
            visible: updater.fwError === "" || updater.fwUpdating
            text: qsTr("Updatable Sensors: ") + updater.fwCount
        }
        Row {
            spacing: Units.dp(8)
            Button {
                id: fwUpdateButton
                text: qsTr("Update")
                enabled: false
                onClicked: {
                    fwUpdater.setAutomatic(true)
                    fwUpdater.start()
                    updater.showUpdateLook()
                }
            }
            Button {
                id: fwManualButton
                objectName: "fwManualButton"
                text: qsTr("Manual update")
                // Only for experts: any file can be sent to the devices.
                visible: typeof expertMode !== "undefined" && expertMode === true
                onClicked: {
                    firmwareFile.active = true
                    firmwareFile.item.open()
                }
            }
        }
        Loader {
            id: firmwareFile
            objectName: "firmwareFile"
            active: false
            sourceComponent: Component {
                FirmwareFileDialog {
                    onAccepted: updater.startManualUpdate(fileUrl)
                }
            }
        }
    }
}
