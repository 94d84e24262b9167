import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The edition's block inside the settings dialog.
GridLayout {
    columns: 2

    function loadGUI() {
        automaticMode.checked = String(helper.getSetting("VELOR/AutomaticMode")) === "true"
    }

    Column {
        Layout.fillWidth: true
        Label { text: qsTr("Automatic Mode"); style: "subheading" }
        Label { text: qsTr("Applied on next application start"); style: "caption"; color: "grey" }
    }
    Switch {
        id: automaticMode
        objectName: "automaticModeSwitch"
        // Written at once; the root object reads it only at the next start.
        onClicked: helper.setSetting("VELOR/AutomaticMode", checked ? "true" : "false")
    }
}
