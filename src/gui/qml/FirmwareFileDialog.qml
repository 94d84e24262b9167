import QtQuick 2.15
import QtQuick.Dialogs 1.3

// The file chooser of a manual firmware update: opens in the folder used
// last and offers the device firmware images first.
FileDialog {
    title: qsTr("Choose Firmware update file")
    folder: {
        var last = String(helper.getLastManualFirmwarePath())
        return last === "" ? shortcuts.home : (last.indexOf("file:") === 0 ? last : "file://" + last)
    }
    nameFilters: [qsTr("Korvan firmware files (*.bin)"), qsTr("All files (*)")]
    selectMultiple: false
    selectExisting: true
}
