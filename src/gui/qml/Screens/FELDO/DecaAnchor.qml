import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// One anchor slot of the field: empty it offers "add"; assigned it shows the
// anchor's identify button, link and battery and a remove button.
Rectangle {
    id: slot

    property int position: 1
    property string serial: ""
    property bool online: false
    property real battery: 0
    readonly property bool timeMaster: position === 7
    signal add(int position)
    signal remove(int position)

    // Room for the identify button, link, battery and remove button of an assigned anchor.
    width: Units.dp(150)
    height: Units.dp(44)
    radius: Units.dp(4)
    color: serial !== "" ? "white" : "#80ffffff"
    border.color: timeMaster ? "red" : "gray"

    // An empty slot offers "add"; the time master's slot shows its own icon beside it.
    Row {
        anchors.centerIn: parent
        visible: slot.serial === ""
        Icon {
            objectName: "timeMasterSlotIcon"
            visible: slot.timeMaster
            anchors.verticalCenter: parent.verticalCenter
            name: "device/timemaster"
        }
        IconButton {
            iconName: "content/add"
            onClicked: slot.add(slot.position)
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: Units.dp(4)
        visible: slot.serial !== ""
        IconButton {
            iconName: slot.timeMaster ? "device/timemaster" : "device/antenna"
            onClicked: setupController.setIdentifyDevice(slot.serial, true)
        }
        Icon { name: slot.online ? "device/network_wifi" : "device/usb_unconnected"; size: Units.dp(18) }
        Label { text: slot.battery.toFixed(1) + "V"; style: "caption" }
        IconButton {
            iconName: "navigation/close"
            onClicked: removeDialog.open()
        }
    }

    Dialog {
        id: removeDialog
        title: qsTr("Remove assignment")
        text: qsTr("Do you really want to remove the assigned anchor position?")
        Label { text: qsTr("Anchor ") + slot.position }
        onAccepted: slot.remove(slot.position)
    }
}
