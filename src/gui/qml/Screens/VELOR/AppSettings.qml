import QtQuick 2.15
import Material 0.3
import "../.."

// The edition's block inside the settings dialog.
Item {
    // Where the settings dialog's own switches stand: this one stands in the same column.
    property real controlsX: 0

    implicitHeight: Math.max(automaticModeLabel.implicitHeight, automaticMode.implicitHeight)

    function loadGUI() {
        automaticMode.checked = String(helper.getSetting("VELOR/AutomaticMode")) === "true"
    }

    LabelSubtitled {
        id: automaticModeLabel
        width: automaticMode.x - Units.dp(8)
        maintext: qsTr("Automatic Mode")
        subtitled: qsTr("Applied on next application start")
    }
    Switch {
        id: automaticMode
        objectName: "automaticModeSwitch"
        x: controlsX > 0 ? controlsX : parent.width - width
        anchors.verticalCenter: automaticModeLabel.verticalCenter
        // Written at once; the root object reads it only at the next start.
        onClicked: helper.setSetting("VELOR/AutomaticMode", checked ? "true" : "false")
    }
}
