import QtQuick 2.15
import QtQuick.Controls.Material 2.15 as Style
import QtQuick.Layouts 1.15
import Material 0.3

// "Delete Device Data": asks before every recording on one device is erased; "Cancel" leaves
// them. The erase runs on the device; the bar shows the time it takes.
Dialog {
    id: dialog
    objectName: "deleteDeviceDataDialog"

    property string deviceSerial: ""
    // Set by "Delete" until the dialog opens again.
    property bool deleting: false

    title: qsTr("Delete Device Data")
    hasActions: false
    dismissOnTap: false

    onAboutToShow: {
        deleting = false
        bar.value = 0
        fill.stop()
        cancelButton.enabled = true
        deleteButton.enabled = true
    }

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Are you sure to delete all measurement data on device?")
    }
    Label {
        text: helper.getDeviceLabelBySerialString(dialog.deviceSerial)
        color: Theme.accentColor
        visible: dialog.deviceSerial !== ""
    }
    Label { objectName: "deleteWaitLabel"; visible: dialog.deleting; text: qsTr("Please wait...") }
    ProgressBar { id: bar; objectName: "deleteProgress"; visible: dialog.deleting; width: parent.width; from: 0; to: 1 }
    RowLayout {
        width: parent.width
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "deleteCancelButton"
            text: qsTr("Cancel")
            flat: true
            Style.Material.foreground: Theme.accentColor
            onClicked: dialog.close()
        }
        Button {
            id: deleteButton
            objectName: "deleteConfirmButton"
            text: qsTr("Delete")
            flat: true
            Style.Material.foreground: Theme.accentColor
            onClicked: {
                dialog.deleting = true
                cancelButton.enabled = false
                deleteButton.enabled = false
                setupController.deleteMeasurementsOnDevice(dialog.deviceSerial)
                fill.start()
            }
        }
    }

    NumberAnimation {
        id: fill
        target: bar
        property: "value"
        from: 0
        to: 1
        duration: helper.scaledInterval(5000)
        onFinished: dialog.close()
    }
}
