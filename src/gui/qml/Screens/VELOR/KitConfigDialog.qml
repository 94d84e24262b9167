import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Kit Configuration": label and role assignment of one kit. Every change is
// stored at once; Cancel restores the label and deletes only a kit that this
// dialog created.
Dialog {
    id: dialog
    objectName: "kitConfigDialog"

    property string kitID
    property bool createdHere: false
    property string originalLabel
    property bool reopening: false
    signal selectDevice(int role)
    signal selectBelt

    readonly property int kitNameRole: 258
    readonly property int hipRole: 260
    readonly property int backpackRole: 261
    readonly property int hrAddressRole: 262
    readonly property int hrNameRole: 263
    readonly property int hrTypeRole: 264
    property string hipSerial
    property string backpackSerial
    property string beltName

    title: qsTr("Kit Configuration")
    // Room for a whole serial beside its button; never wider than the window.
    width: Math.min(Units.dp(500), parent ? parent.width - Units.dp(32) : Units.dp(500))
    dismissOnTap: false
    positiveButton.enabled: label.text !== ""

    function value(role) {
        var v = kitModel.getDataByID(kitID, role)
        return v === undefined || v === null ? "" : String(v)
    }

    function refresh() {
        hipSerial = value(hipRole)
        backpackSerial = value(backpackRole)
        beltName = value(hrNameRole)
    }

    // Reopened after a selection dialog: same kit, nothing created again.
    function reopen() {
        reopening = true
        open()
    }

    onAboutToShow: {
        if (!reopening) {
            if (kitID === "") {
                var created = kitModel.createKitQML("", "", "", "", "", "")
                kitID = typeof created === "string" ? created : (created ? created.KitIdString : "")
                createdHere = true
            }
            originalLabel = value(kitNameRole)
        }
        reopening = false
        refresh()
        if (hipSerial !== "") setupController.setIdentifyDevice(hipSerial, true)
        if (backpackSerial !== "") setupController.setIdentifyDevice(backpackSerial, true)
        label.text = value(kitNameRole)
        label.forceActiveFocus()
    }

    onClosed: {
        if (hipSerial !== "") setupController.setIdentifyDevice(hipSerial, false)
        if (backpackSerial !== "") setupController.setIdentifyDevice(backpackSerial, false)
    }

    onRejected: {
        if (createdHere)
            kitModel.deleteKitByIdQML(kitID)
        else
            kitModel.setDataByID(kitID, originalLabel, kitNameRole)
        createdHere = false
    }

    onAccepted: createdHere = false

    // The column of the part names: as wide as the longest, with a gap before the values.
    property real titleWidth: Units.dp(120)
    function fitTitle(width) { titleWidth = Math.max(titleWidth, width + Units.dp(12)) }

    function release(role) {
        var serial = value(role)
        if (role === hipRole || role === backpackRole) {
            setupController.setDeviceColor(serial, 0xFFFFFF)
            setupController.setIdentifyDevice(serial, false)
        }
        kitModel.setDataByID(kitID, "", role)
        if (role === hrAddressRole) {
            kitModel.setDataByID(kitID, "", hrNameRole)
            kitModel.setDataByID(kitID, "", hrTypeRole)
        }
        refresh()
        devUnassignedModel.updateFilter()
        hrUnassignedModel.updateFilter()
    }

    function select(role) {
        close()
        if (role === hrAddressRole) selectBelt()
        else selectDevice(role)
        // The selection dialog opens the configuration again when it closes.
        reopening = true
    }

    Label { text: qsTr("Kit Label"); style: "body2" }
    TextField {
        id: label
        objectName: "kitLabelField"
        width: parent.width
        placeholderText: qsTr("Please enter a Kit label")
        onTextChanged: if (dialog.visible && dialog.kitID !== "") kitModel.setDataByID(dialog.kitID, text, dialog.kitNameRole)
    }
    Repeater {
        model: [
            { title: qsTr("Hip Sensor"), icon: "action/accessibility", role: dialog.hipRole, colour: "dodgerblue", name: "hip" },
            { title: qsTr("Backpack Sensor"), icon: "action/backpack", role: dialog.backpackRole, colour: "orange", name: "backpack" },
            { title: qsTr("Heartrate Belt"), icon: "device/heart_pulse", role: dialog.hrAddressRole, colour: "red", name: "belt" }
        ]
        RowLayout {
            width: parent.width
            readonly property string assignedText: modelData.role === dialog.hipRole ? dialog.hipSerial
                                                   : modelData.role === dialog.backpackRole ? dialog.backpackSerial
                                                   : dialog.beltName
            Icon { name: modelData.icon; color: assignedText !== "" ? modelData.colour : Theme.backgroundColor }
            Label {
                text: modelData.title
                Layout.preferredWidth: dialog.titleWidth
                Component.onCompleted: dialog.fitTitle(implicitWidth)
                onImplicitWidthChanged: dialog.fitTitle(implicitWidth)
            }
            // A serial has no blanks: it breaks anywhere rather than run under the button.
            Label { Layout.fillWidth: true; wrapMode: Text.WrapAnywhere; text: assignedText !== "" ? assignedText : qsTr("(not assigned)") }
            Button {
                objectName: modelData.name + (assignedText !== "" ? "ReleaseButton" : "SelectButton")
                text: assignedText !== "" ? qsTr("Release") : qsTr("Select")
                onClicked: assignedText !== "" ? dialog.release(modelData.role) : dialog.select(modelData.role)
            }
        }
    }
}
