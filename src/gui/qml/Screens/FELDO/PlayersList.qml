import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// Player kits: selection, identify, name, tags, team, number, the two shin
// sensors and delete and settings buttons.
ListView {
    id: list
    objectName: "playersList"

    property bool editable: false
    property bool selectable: false
    // Kits to add to a new measurement: the text for an empty list differs.
    property bool availableKits: false
    signal edit(string kitID)

    clip: true
    spacing: Units.dp(4)
    model: kitModel
    Controls.ScrollBar.vertical: Controls.ScrollBar {}

    Column {
        visible: list.count === 0
        x: Units.dp(8)
        width: list.width - Units.dp(16)
        Label { text: list.availableKits ? qsTr("No available Kits") : qsTr("No Kits yet"); style: "body2" }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: list.availableKits
                  ? qsTr("There are no available Kits to include in the new measurement. Either your Kits are powered off, not connected to the computer or already running in a different measurement.")
                  : qsTr("This list will display all your Kits.")
        }
    }

    delegate: Rectangle {
        id: row
        width: list.width
        height: Units.dp(52)
        readonly property string kitId: model.KitID || ""
        property bool identifying: false

        RowLayout {
            anchors.fill: parent
            spacing: Units.dp(8)
            CheckBox {
                visible: list.selectable
                checked: !!model.KitSelected
                onClicked: kitModel.setKitSelected(kitModel.getKitByIdString(row.kitId), checked)
            }
            IconButton {
                iconName: "action/visibility"
                onClicked: {
                    row.identifying = !row.identifying
                    setupController.identifyKit(kitModel.getKitByIdString(row.kitId), row.identifying)
                }
            }
            Column {
                Layout.fillWidth: true
                Label { text: model.KitName || ""; style: "subheading" }
                Label { text: qsTr("EUIs ") + (model.KitTags || ""); style: "caption" }
            }
            Label { text: qsTr("Team ") + (String(model.KitTeam) === "2" ? "B" : "A") }
            Label { text: qsTr("Player ") + (model.KitNumber || "") }
            Repeater {
                model: [
                    { serial: row.value("KitShinLeftSerial"), online: !!row.value("KitShinLeftOnline") },
                    { serial: row.value("KitShinRightSerial"), online: !!row.value("KitShinRightOnline") }
                ]
                Rectangle {
                    Layout.preferredWidth: Units.dp(56)
                    Layout.preferredHeight: Units.dp(36)
                    border.color: "lightgray"
                    radius: Units.dp(3)
                    Icon {
                        anchors.centerIn: parent
                        name: modelData.serial ? (modelData.online ? "device/bluetooth" : "device/bluetooth_disabled") : "content/add"
                    }
                }
            }
            IconButton {
                visible: list.editable
                iconName: "action/delete"
                onClicked: {
                    deleteDialog.kitId = row.kitId
                    deleteDialog.label = model.KitName || ""
                    deleteDialog.open()
                }
            }
            IconButton {
                visible: list.editable
                iconName: "action/settings"
                onClicked: list.edit(row.kitId)
            }
        }
        function value(role) { return model[role] || "" }
    }

    Dialog {
        id: deleteDialog
        property string kitId
        property string label
        title: qsTr("Delete Kit")
        positiveButtonText: qsTr("Delete")
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Are you sure to delete the following kit?") }
        Label { text: deleteDialog.label; color: Theme.accentColor }
        onAccepted: kitModel.deleteKitByIdQML(kitId)
    }
}
