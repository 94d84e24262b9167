import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// Progress of a long task (loading, export, upload, processing). The page that
// includes it drives the circle, the value label and the texts.
Dialog {
    id: dialog

    property string taskProgressContent
    property string taskProgressLabel
    property alias taskProgressValue: valueLabel
    property alias taskProgressCircle: circle
    property bool showActions: true
    property string activeLabelText: qsTr("Please wait...")
    property string finishedLabelText: qsTr("Finished")
    property string activeButtonText: qsTr("Abort")
    property string finishedButtonText: qsTr("Done")
    property bool indeterminate: true
    // The button asks the task to stop and the dialog stays to show how it ended.
    property bool cancelKeepsOpen: false
    // The task has ended: the button closes the dialog.
    property bool finished: false
    signal taskButtonClicked

    // The popup's own height does not always follow its content once open: a report that grows
    // or shrinks while shown would spill out of the box or leave it half empty.
    height: parent ? Math.min(implicitHeight, parent.height - Units.dp(32)) : implicitHeight
    dismissOnTap: false
    hasActions: showActions
    positiveButton.visible: false
    negativeButtonText: activeButtonText

    onAboutToShow: {
        finished = false
        negativeButton.text = activeButtonText
        negativeButton.enabled = true
        circle.indeterminate = indeterminate
        circle.value = 0
        valueLabel.text = ""
        taskProgressContent = ""
        taskProgressLabel = activeLabelText
        closeTimer.stop()
    }

    negativeCloses: !cancelKeepsOpen
    onRejected: if (!finished) taskButtonClicked()
    onNegativeClicked: {
        if (finished) {
            closeTimer.stop()
            close()
            return
        }
        negativeButton.text = qsTr("Aborting...")
        negativeButton.enabled = false
        taskButtonClicked()
    }

    // The circle's text is "100%" for a task done; a task that ended without all of it done passes
    // its own mark, so the dialog never claims the whole of it.
    function loadFinishedStateGUI(mark) {
        finished = true
        negativeButton.text = finishedButtonText
        negativeButton.enabled = true
        circle.indeterminate = false
        circle.value = 100
        valueLabel.text = mark === undefined ? "100%" : mark
        taskProgressLabel = finishedLabelText
    }

    function timedClose(delay) {
        loadFinishedStateGUI()
        closeTimer.interval = Math.max(0, delay)
        closeTimer.restart()
    }

    Timer {
        id: closeTimer
        onTriggered: dialog.close()
    }

    // A long report (an incomplete upload names every device) scrolls inside the dialog
    // instead of growing it past the window.
    readonly property real textsMaxHeight: Math.max(Units.dp(80), (parent ? parent.height : Units.dp(600)) / 2)

    RowLayout {
        width: parent.width
        spacing: Units.dp(16)
        ProgressCircle {
            id: circle
            objectName: "taskCircle"
            // Wide enough for "100%" inside the ring.
            Layout.preferredWidth: Units.dp(44)
            Layout.preferredHeight: Units.dp(44)
            Layout.alignment: Qt.AlignTop
            maximumValue: 100
            Label {
                id: valueLabel
                objectName: "taskValue"
                anchors.centerIn: parent
                style: "caption"
            }
        }
        Flickable {
            id: texts
            objectName: "taskTexts"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(textColumn.implicitHeight, dialog.textsMaxHeight)
            contentWidth: width
            contentHeight: textColumn.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Controls.ScrollBar.vertical: Controls.ScrollBar {
                policy: texts.contentHeight > texts.height + 1 ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
            }

            Column {
                id: textColumn
                width: texts.width - Units.dp(12)
                spacing: Units.dp(8)
                Label {
                    objectName: "taskLabel"
                    width: parent.width
                    text: dialog.taskProgressLabel
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "taskContent"
                    width: parent.width
                    visible: text !== ""
                    text: dialog.taskProgressContent
                    font.pixelSize: Units.dp(12)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
