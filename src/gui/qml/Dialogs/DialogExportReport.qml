import QtQuick 2.15
import Material 0.3

// How an export ended, kept on the screen until the user has read it: where the files went once
// every one of them is stored, or what failed. Opened by the export run's report, whichever page
// started the export.
Dialog {
    id: dialog

    property bool succeeded: false

    title: qsTr("Export Measurement")
    width: Math.min(Units.dp(600), parent ? parent.width - Units.dp(32) : Units.dp(600))
    negativeButton.visible: false
    positiveButtonText: qsTr("Ok")

    Connections {
        target: measurementExport
        function onReported(text, success) {
            // The progress dialog of the export has nothing left to say.
            if (typeof dialogIO !== "undefined" && dialogIO && dialogIO.visible)
                dialogIO.close()
            dialog.succeeded = success
            dialog.text = text
            dialog.open()
        }
    }
}
