import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// An edition's settings block of one switch that takes effect at the next
// start: read when the settings dialog builds the block, written at once.
GridLayout {
    id: block

    property string title
    property string settingKey
    property alias switchObjectName: toggle.objectName

    columns: 2

    function loadGUI() {
        toggle.checked = String(helper.getSetting(settingKey)) === "true"
    }

    Column {
        Layout.fillWidth: true
        Label { text: block.title; style: "subheading" }
        Label { text: qsTr("Applied on next application start"); style: "caption"; color: "grey" }
    }
    Switch {
        id: toggle
        onClicked: helper.setSetting(block.settingKey, checked ? "true" : "false")
    }
}
