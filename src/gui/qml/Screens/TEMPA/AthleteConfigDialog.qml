import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Athlete Configuration": the athlete's name and the left and right foot
// sensor of one kit. A new kit is created empty first; cancelling it without
// a name deletes it again.
Dialog {
    id: dialog

    // Writable roles of the running edition's kit model.
    readonly property int kitNameRole: 258
    readonly property int kitLeftDeviceRole: 260
    readonly property int kitRightDeviceRole: 261

    property string kitID: ""
    property bool newKit: false
    property string leftSerial: ""
    property string rightSerial: ""
    // The kit model of this build makes athlete kits.
    readonly property bool canCreateKits: typeof kitModel.createKitQML === "function"

    title: qsTr("Athlete Configuration")
    width: Math.max(Units.dp(400), implicitWidth)
    positiveButton.enabled: nameField.text !== ""
    dismissOnTap: false

    function refresh() {
        leftSerial = kitID !== "" ? String(kitModel.getDataByID(kitID, kitLeftDeviceRole) || "") : ""
        rightSerial = kitID !== "" ? String(kitModel.getDataByID(kitID, kitRightDeviceRole) || "") : ""
    }

    function openForNewKit() {
        if (!canCreateKits) {
            snackbar.open(qsTr("Athletes cannot be created in this build."))
            return
        }
        kitID = kitModel.createKitQML("", "", "")
        newKit = true
        nameField.text = ""
        refresh()
        open()
    }

    function openForKit(id) {
        kitID = id
        newKit = false
        nameField.text = String(kitModel.getDataByID(id, kitNameRole) || "")
        refresh()
        open()
    }

    function assign(role, serial) {
        kitModel.setDataByID(kitID, serial, role)
        refresh()
        devUnassignedModel.updateFilter()
    }

    onRejected: {
        if (nameField.text === "" && kitID !== "")
            kitModel.deleteKitByIdQML(kitID)
    }

    TextField {
        id: nameField
        objectName: "athleteNameField"
        width: parent.width
        floatingLabel: true
        placeholderText: qsTr("Please enter a Athlete name")
        onTextChanged: if (dialog.kitID !== "") kitModel.setDataByID(dialog.kitID, text, dialog.kitNameRole)
    }
    Label { text: qsTr("Athlete name"); style: "caption" }

    Repeater {
        model: [
            { title: qsTr("Left Sensor"), role: dialog.kitLeftDeviceRole, serial: dialog.leftSerial },
            { title: qsTr("Right Sensor"), role: dialog.kitRightDeviceRole, serial: dialog.rightSerial }
        ]
        RowLayout {
            width: parent ? parent.width : 0
            Label { text: modelData.title; Layout.preferredWidth: Units.dp(110) }
            Label { text: modelData.serial !== "" ? modelData.serial : "-"; Layout.fillWidth: true }
            Button {
                objectName: "selectSensor" + index
                text: qsTr("Select")
                onClicked: sensorSelection.openFor(modelData.role)
            }
            Button {
                text: qsTr("Release")
                enabled: modelData.serial !== ""
                onClicked: dialog.assign(modelData.role, "")
            }
        }
    }

    SensorSelectionDialog {
        id: sensorSelection
        kitID: dialog.kitID
        onChosen: dialog.assign(role, serial)
    }
}
