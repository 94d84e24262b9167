import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Initialize Kits": confirms start delay, duration, ready kits and memory
// before the kits are set up; it can first clear old data on the kits.
Dialog {
    id: dialog
    objectName: "initializeDialog"

    property date startDateTime
    property date stopDateTime
    property int delay: 0
    property int duration: 0
    property bool deleting: false
    readonly property int kitsReady: kitInMeasurementModel.SelectedKitsReady
    readonly property int kitCount: kitInMeasurementModel.Count
    readonly property int memoryLevel: kitInMeasurementModel.MemoryLevel

    title: qsTr("Initialize Kits")
    dismissOnTap: false
    positiveButtonText: kitsReady === 1 ? qsTr("Initialize 1 Kit") : qsTr("Initialize %1 Kits").arg(kitsReady)
    negativeButtonText: qsTr("Cancel")
    positiveButton.enabled: !deleting && kitsReady > 0 && duration > 0
    negativeButton.enabled: !deleting

    onAboutToShow: {
        var now = new Date()
        var start = startDateTime < now ? now : startDateTime
        delay = Math.round((start.getTime() - now.getTime()) / 1000)
        duration = Math.round((stopDateTime.getTime() - start.getTime()) / 1000)
        deleting = false
        deleteDone.visible = false
    }

    GridLayout {
        width: parent.width
        columns: 2
        Label { text: qsTr("Start in:") }
        Label { text: dialog.delay <= 0 ? qsTr("Immediately") : commonScripts.secsToTimeString(dialog.delay, 2) }
        Label { text: qsTr("Duration:") }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: dialog.duration <= 0 ? "red" : Theme.light.textColor
            text: dialog.duration <= 0 ? qsTr("Measurement stop time before start time, please adjust accordingly!")
                                       : commonScripts.secsToTimeString(dialog.duration, 2)
        }
        Label { text: qsTr("Kits to initialize:") }
        Label {
            objectName: "kitsToInitialize"
            color: dialog.kitsReady === 0 ? "red" : Theme.light.textColor
            text: qsTr("%1 of %2 Kits in measurement").arg(dialog.kitsReady).arg(dialog.kitCount)
        }
        Label { text: qsTr("Memory:") }
        Label { text: (100 - dialog.memoryLevel) + "% " + qsTr("avaliable") }
    }
    Column {
        width: parent.width
        visible: dialog.memoryLevel > 70
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Your Kits have low available memory. It is advised to clean the memory before starting a new measurement.")
        }
        Button {
            id: deleteButton
            text: dialog.deleting ? qsTr("Please wait...") : qsTr("Delete")
            enabled: !dialog.deleting
            onClicked: {
                dialog.deleting = true
                setupController.deleteSelectedVelorKitsMemory(kitModel)
                deleteAnimation.restart()
            }
        }
        ProgressBar {
            width: parent.width
            visible: dialog.deleting
            NumberAnimation on value {
                id: deleteAnimation
                running: false
                from: 0; to: 1; duration: 8000
                onFinished: { dialog.deleting = false; deleteDone.visible = true }
            }
        }
        Label { id: deleteDone; visible: false; text: qsTr("Finished deleting old data on Kits.") }
    }
}
