import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Progress of processing the kits of a measurement.
Dialog {
    id: dialog
    objectName: "processingDialog"

    property int kitsProcessed: 0
    property int kitsTotal: 0
    // Per kit being processed: KitName and KitProcess, a whole percentage from 0 to 100.
    property var kitsProcessingModel: []
    property string activeLabelText: qsTr("Please wait...")
    property string finishedLabelText: qsTr("Finished.")
    property string activeButtonText: qsTr("Abort")
    property string finishedButtonText: qsTr("Done")
    property int timeProcessing: 0
    property bool finished: false

    hasActions: false
    dismissOnTap: false

    onKitsProcessedChanged: if (kitsProcessed === kitsTotal) clock.stop()

    onAboutToShow: {
        finished = false
        circle.visible = true
        button.text = activeButtonText
        button.enabled = true
        circle.indeterminate = true
        circle.value = 0
        percent.text = ""
        stateLabel.text = activeLabelText
        timeProcessing = 0
        clock.restart()
    }

    function timedClose(delay) {
        finished = true
        button.text = finishedButtonText
        button.enabled = true
        circle.indeterminate = false
        circle.value = 100
        percent.text = "100%"
        stateLabel.text = finishedLabelText
        clock.stop()
        closeTimer.interval = delay
        closeTimer.restart()
    }

    // The run ended without finishing (aborted or failed): the finished label says what it left,
    // and the dialog stays until the user closes it. No circle: nothing was completed.
    function endedEarly() {
        finished = true
        button.text = finishedButtonText
        button.enabled = true
        circle.indeterminate = false
        circle.visible = false
        percent.text = ""
        stateLabel.text = finishedLabelText
        clock.stop()
        closeTimer.stop()
    }

    Timer { id: clock; interval: 1000; repeat: true; onTriggered: dialog.timeProcessing++ }
    Timer { id: closeTimer; onTriggered: dialog.close() }

    RowLayout {
        width: parent.width
        ProgressCircle {
            id: circle
            objectName: "processingCircle"
            // Wide enough for "100%" inside the ring.
            Layout.preferredWidth: Units.dp(44)
            Layout.preferredHeight: Units.dp(44)
            maximumValue: 100
            Label { id: percent; objectName: "processingPercent"; anchors.centerIn: parent; style: "caption" }
        }
        Column {
            Layout.fillWidth: true
            Label { id: stateLabel; objectName: "processingStateLabel"; width: parent.width; wrapMode: Text.Wrap }
            Label {
                objectName: "processedCountLabel"
                text: qsTr("Processed %1 of %2 Kits").arg(dialog.kitsProcessed).arg(dialog.kitsTotal)
            }
        }
    }
    Repeater {
        model: dialog.finished ? [] : dialog.kitsProcessingModel
        RowLayout {
            width: parent.width
            Label { Layout.fillWidth: true; text: qsTr("Processing %1...").arg(modelData.KitName) }
            Label {
                objectName: "kitProcessPercent"
                Layout.preferredWidth: Math.max(Units.dp(40), implicitWidth)
                horizontalAlignment: Text.AlignRight
                text: modelData.KitProcess + "%"
            }
        }
    }
    RowLayout {
        visible: dialog.kitsTotal > 0
        Label { text: qsTr("Processing time:") }
        Label { text: commonScripts.secsToTimeString(dialog.timeProcessing, 3) }
    }
    Button {
        id: button
        objectName: "processingButton"
        anchors.right: parent.right
        onClicked: {
            if (dialog.finished) {
                closeTimer.stop()
                dialog.close()
                return
            }
            text = qsTr("Aborting...")
            enabled = false
            processorController.abortProcessing()
        }
    }
}
