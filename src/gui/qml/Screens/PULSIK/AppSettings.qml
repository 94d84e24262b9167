import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The cardio edition's block inside the settings dialog: expert mode (at
// once) and the addresses and rate of the shirt, the belt and the publisher's
// broker.
GridLayout {
    id: block
    columns: 2

    readonly property var textSettings: [
        { title: qsTr("Cardio Shirt"), caption: qsTr("The cardio shirt to connect to"),
          placeholder: qsTr("Cardio shirt BT address"), key: "Cardio/deviceAddress" },
        { title: qsTr("Heart Rate Sensor"), caption: qsTr("BTLE HR sensor address"),
          placeholder: qsTr("Heart rate sensor address"), key: "LocalSensors/HrMac" },
        { title: qsTr("MQTT Rate"), caption: qsTr("The MQTT update rate in ms"),
          placeholder: qsTr("MQTT update rate in ms"), key: "Network/MQTTrate" },
        { title: qsTr("MQTT Broker"), caption: qsTr("Where live data goes (host or host:port); empty: not published"),
          placeholder: qsTr("MQTT broker address"), key: "Network/MQTTBroker" }
    ]

    function loadGUI() {
        expert.checked = String(helper.getSetting("ExpertMode")) !== "false"
        for (var i = 0; i < fields.count; ++i) {
            var stored = helper.getSetting(textSettings[i].key)
            fields.itemAt(i).text = stored === undefined ? "" : String(stored)
        }
    }

    Column {
        Layout.fillWidth: true
        Label { text: qsTr("Expert Mode"); style: "subheading" }
        Label { text: qsTr("Add debug tabs to application"); style: "caption"; color: "grey" }
    }
    Switch {
        id: expert
        objectName: "expertModeSwitch"
        onClicked: {
            helper.setSetting("ExpertMode", checked ? "true" : "false")
            mainWindow.expertMode = checked
        }
    }

    Repeater {
        id: captions
        model: block.textSettings
        // Takes what the field leaves and wraps there, instead of running under the field.
        Column {
            Layout.row: index + 1
            Layout.column: 0
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Label { width: parent.width; wrapMode: Text.Wrap; text: modelData.title; style: "subheading" }
            Label { width: parent.width; wrapMode: Text.Wrap; text: modelData.caption; style: "caption"; color: "grey" }
        }
    }
    Repeater {
        id: fields
        model: block.textSettings
        TextField {
            objectName: "settingField" + index
            Layout.row: index + 1
            Layout.column: 1
            Layout.preferredWidth: Units.dp(200)
            placeholderText: modelData.placeholder
            onTextChanged: {
                helper.setSetting(modelData.key, text)
                if (modelData.key === "Network/MQTTBroker" && typeof liveStreamPublisher !== "undefined"
                        && liveStreamPublisher !== null)
                    liveStreamPublisher.reloadSettings()
            }
        }
    }
}
