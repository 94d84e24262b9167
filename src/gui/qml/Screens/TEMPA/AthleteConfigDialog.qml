import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Athlete Configuration": the athlete's name and the left and right foot
// sensor of one kit. A new kit is created empty first (choosing a sensor needs
// it) and every change is written at once; "Cancel" undoes them: a new kit is
// deleted again, an existing one gets back the name and sensors it had.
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
    // What an existing kit held when the dialog opened, given back on "Cancel".
    property var original: ({})
    // The kit model of this build makes athlete kits.
    readonly property bool canCreateKits: typeof kitModel.createKitQML === "function"

    title: qsTr("Athlete Configuration")
    // Wide enough for a sensor row with a whole serial beside its buttons.
    property real sensorRowWidth: 0
    width: Math.max(Units.dp(400), implicitWidth, sensorRowWidth + leftPadding + rightPadding)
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
        refresh()
        original = { name: String(kitModel.getDataByID(id, kitNameRole) || ""), left: leftSerial,
                     right: rightSerial }
        nameField.text = original.name
        open()
    }

    function assign(role, serial) {
        kitModel.setDataByID(kitID, serial, role)
        refresh()
        devUnassignedModel.updateFilter()
    }

    onRejected: {
        if (kitID === "")
            return
        if (newKit) {
            kitModel.deleteKitByIdQML(kitID)
            kitID = ""
            devUnassignedModel.updateFilter()
            return
        }
        kitModel.setDataByID(kitID, original.name, kitNameRole)
        kitModel.setDataByID(kitID, original.left, kitLeftDeviceRole)
        kitModel.setDataByID(kitID, original.right, kitRightDeviceRole)
        refresh()
        devUnassignedModel.updateFilter()
    }

    Label { text: qsTr("Athlete name"); style: "caption" }
    TextField {
        id: nameField
        objectName: "athleteNameField"
        width: parent.width
        placeholderText: qsTr("Please enter a Athlete name")
        onTextChanged: if (dialog.kitID !== "") kitModel.setDataByID(dialog.kitID, text, dialog.kitNameRole)
    }

    Repeater {
        model: [
            { title: qsTr("Left Sensor"), role: dialog.kitLeftDeviceRole, serial: dialog.leftSerial },
            { title: qsTr("Right Sensor"), role: dialog.kitRightDeviceRole, serial: dialog.rightSerial }
        ]
        RowLayout {
            width: parent ? parent.width : 0
            onImplicitWidthChanged: dialog.sensorRowWidth = Math.max(dialog.sensorRowWidth, implicitWidth)
            Component.onCompleted: dialog.sensorRowWidth = Math.max(dialog.sensorRowWidth, implicitWidth)
            Label { text: modelData.title; Layout.preferredWidth: Units.dp(110) }
            // The whole serial, never under the buttons: the dialog widens for it.
            Label {
                objectName: "sensorSerial" + index
                text: modelData.serial !== "" ? modelData.serial : "-"
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
            }
            Button {
                objectName: "selectSensor" + index
                text: qsTr("Select")
                onClicked: sensorSelection.openFor(modelData.role)
            }
            Button {
                objectName: "releaseSensor" + index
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
