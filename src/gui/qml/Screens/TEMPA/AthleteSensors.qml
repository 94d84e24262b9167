import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The left and right foot sensor of each shown kit, with a badge for its
// state and, while it is online, its battery and memory.
ColumnLayout {
    id: view
    objectName: "athleteSensors"

    property var kitsModel: kitsFilteredModel
    property bool recording: false
    property bool connecting: false
    signal configure(string kitID)

    spacing: Units.dp(8)

    Repeater {
        model: view.kitsModel
        RowLayout {
            id: kitRow
            Layout.fillWidth: true
            readonly property string kitId: model.KitID || ""
            spacing: Units.dp(24)
            Repeater {
                model: [
                    { title: qsTr("Left Foot Sensor"), side: "left", serial: kitRow.serial("Left"),
                      online: !!kitRow.value("KitLeftOnline"), battery: Number(kitRow.value("KitLeftBattery") || 0),
                      memory: Number(kitRow.value("KitLeftMemory") || 0) },
                    { title: qsTr("Right Foot Sensor"), side: "right", serial: kitRow.serial("Right"),
                      online: !!kitRow.value("KitRightOnline"), battery: Number(kitRow.value("KitRightBattery") || 0),
                      memory: Number(kitRow.value("KitRightMemory") || 0) }
                ]
                SensorBlock {
                    title: modelData.title
                    side: modelData.side
                    serial: modelData.serial
                    online: modelData.online
                    battery: modelData.battery
                    memory: modelData.memory
                    recording: view.recording
                    connecting: view.connecting
                    onClicked: view.configure(kitRow.kitId)
                }
            }
            function value(role) { return model[role] }
            function serial(side) { return String(model["Kit" + side + "Serial"] || "") }
        }
    }
}
