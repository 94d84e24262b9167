import QtQuick 2.15
import Material 0.3
import HubErrorsType 1.0

// The errors the notification hub reports, one after another, each until the user closes it.
Dialog {
    id: dialog
    objectName: "hubErrorDialog"

    readonly property HubErrors errors: HubErrors {}

    // Above every other dialog, also one opened after it: an error under a dialog can't be closed.
    z: 1000

    title: errors.waiting > 0 ? qsTr("Error (%1 more)").arg(errors.waiting) : qsTr("Error")
    text: errors.text
    positiveButtonText: qsTr("Close")
    negativeButton.visible: false
    onClosed: errors.dismiss()

    Connections {
        target: dialog.errors
        function onChanged() {
            if (dialog.errors.text !== "" && !dialog.visible)
                dialog.open()
        }
    }
}
