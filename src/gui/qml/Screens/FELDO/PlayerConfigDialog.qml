import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import DecaKitAttributeEnum 1.0

// "Player Configuration": the player's details and the two shin sensors.
// A kit without a name is deleted again when the dialog is cancelled. The
// shin sensors are chosen in the sensor selection dialog: this dialog closes
// while that one is open and opens again when it closes.
Dialog {
    id: dialog
    objectName: "playerConfigDialog"

    property string kitID: ""
    // Shown again after a sensor selection: same kit, same entries.
    property bool reopening: false
    property string shinLeftSerial: ""
    property string shinRightSerial: ""
    signal selectShin(string side)

    // The player kit's attributes behind each entry.
    readonly property var attributeNumbers: ({ team: DecaKitAttribute.ATTR_TEAM, age: DecaKitAttribute.ATTR_AGE,
                                               height: DecaKitAttribute.ATTR_HEIGHT, weight: DecaKitAttribute.ATTR_WEIGHT,
                                               name: DecaKitAttribute.ATTR_NAME, number: DecaKitAttribute.ATTR_NUMBER,
                                               shinLeft: DecaKitAttribute.ATTR_SHIN_LEFT,
                                               shinRight: DecaKitAttribute.ATTR_SHIN_RIGHT })
    readonly property var shinColours: ({ left: 0x1F8FFF, right: 0xFFA600 })
    readonly property int neutralColour: 0xFFFFFF

    title: qsTr("Player Configuration")
    positiveButton.enabled: nameField.text !== ""
    dismissOnTap: false
    // As wide as a shin row needs (a serial whole beside its button, in any language), within the
    // window.
    property real shinRowWidth: 0
    width: Math.min(Math.max(Units.dp(400), shinRowWidth + leftPadding + rightPadding),
                    parent ? parent.width - Units.dp(32) : Units.dp(400))

    function fitShinRows() {
        var widest = 0
        for (var i = 0; i < shinRows.count; ++i) {
            var row = shinRows.itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        shinRowWidth = widest
    }

    function attribute(key) {
        return kitID !== "" ? kitModel.getKitAttributeQML(kitID, attributeNumbers[key]) : ""
    }

    function storeAttribute(key, value) {
        if (kitID !== "")
            kitModel.setKitAttributeQML(kitID, attributeNumbers[key], value)
    }

    function openForKit(id) {
        kitID = id || ""
        nameField.text = attribute("name")
        numberField.text = attribute("number")
        teamB.checked = attribute("team") === "2"
        teamA.checked = !teamB.checked
        ageField.text = attribute("age")
        heightField.text = attribute("height")
        weightField.text = attribute("weight")
        shinLeftSerial = attribute("shinLeft")
        shinRightSerial = attribute("shinRight")
        reopening = false
        open()
    }

    // The sensor selection chose a device for a side (empty: nothing chosen).
    function assignShin(side, serial) {
        if (serial !== "") {
            if (side === "left")
                shinLeftSerial = serial
            else
                shinRightSerial = serial
            storeAttribute(side === "left" ? "shinLeft" : "shinRight", serial)
            setupController.setDeviceColor(serial, shinColours[side])
            setupController.setIdentifyDevice(serial, true)
        }
        reopening = true
        open()
    }

    function releaseShin(side) {
        var serial = side === "left" ? shinLeftSerial : shinRightSerial
        setupController.setDeviceColor(serial, neutralColour)
        setupController.setIdentifyDevice(serial, false)
        if (side === "left")
            shinLeftSerial = ""
        else
            shinRightSerial = ""
        storeAttribute(side === "left" ? "shinLeft" : "shinRight", "")
        devUnassignedModel.updateFilter()
    }

    function chooseShin(side) {
        reopening = true
        close()
        selectShin(side)
    }

    onOpened: {
        // While the dialog is open the assigned sensors show themselves in their side's colour.
        if (shinLeftSerial !== "") setupController.setIdentifyDevice(shinLeftSerial, true)
        if (shinRightSerial !== "") setupController.setIdentifyDevice(shinRightSerial, true)
    }
    onClosed: {
        if (reopening)
            return
        if (shinLeftSerial !== "") setupController.setIdentifyDevice(shinLeftSerial, false)
        if (shinRightSerial !== "") setupController.setIdentifyDevice(shinRightSerial, false)
    }

    onAccepted: {
        reopening = false
        var values = { team: teamB.checked ? "2" : "1", age: ageField.text, height: heightField.text,
                       weight: weightField.text, name: nameField.text, number: numberField.text }
        for (var key in values)
            storeAttribute(key, values[key])
    }
    onRejected: {
        reopening = false
        if (nameField.text === "" && kitID !== "")
            kitModel.deleteKitByIdQML(kitID)
    }

    TextField { id: nameField; objectName: "playerNameField"; width: parent.width; placeholderText: qsTr("Please enter a Player name") }
    Label { text: qsTr("Player name"); style: "caption" }
    TextField { id: numberField; width: parent.width; placeholderText: qsTr("Please enter a Player number"); validator: IntValidator { bottom: 0 } }
    Label { text: qsTr("Player number"); style: "caption" }
    Label { text: qsTr("Team") }
    ExclusiveGroup { id: teamGroup }
    RadioButton { id: teamA; text: qsTr("Team A"); exclusiveGroup: teamGroup; checked: true }
    RadioButton { id: teamB; text: qsTr("Team B"); exclusiveGroup: teamGroup }
    GridLayout {
        width: parent.width
        columns: 2
        Label { text: qsTr("Age in years") }
        TextField { id: ageField; placeholderText: qsTr("age"); validator: IntValidator { bottom: 0; top: 150 } }
        Label { text: qsTr("Height in cm") }
        TextField { id: heightField; placeholderText: qsTr("height"); validator: IntValidator { bottom: 0; top: 300 } }
        Label { text: qsTr("Weight in kg") }
        TextField { id: weightField; placeholderText: qsTr("weight"); validator: IntValidator { bottom: 0; top: 500 } }
    }
    Repeater {
        id: shinRows
        model: [
            { side: "left", title: qsTr("Shin Left"), colour: "#1F8FFF" },
            { side: "right", title: qsTr("Shin Right"), colour: "#FFA600" }
        ]
        RowLayout {
            width: parent.width
            readonly property string serial: modelData.side === "left" ? dialog.shinLeftSerial : dialog.shinRightSerial
            onImplicitWidthChanged: dialog.fitShinRows()
            Component.onCompleted: dialog.fitShinRows()
            Icon {
                objectName: "shin_" + modelData.side + "_icon"
                name: "action/accessibility"
                color: serial !== "" ? modelData.colour : Theme.backgroundColor
            }
            // One column for the titles; a title longer than it (another language) keeps a gap too.
            Label { text: modelData.title; Layout.preferredWidth: Math.max(Units.dp(90), implicitWidth + Units.dp(8)) }
            Label {
                objectName: "shin_" + modelData.side + "_serial"
                Layout.fillWidth: true
                // A serial is read whole: it never breaks and keeps its width. The note without one
                // (longer in another language) takes a second line rather than run under the button.
                Layout.minimumWidth: serial !== "" ? implicitWidth : 0
                wrapMode: serial !== "" ? Text.NoWrap : Text.WordWrap
                text: serial !== "" ? serial : qsTr("(not assigned)")
            }
            Button {
                objectName: "shin_" + modelData.side + (serial !== "" ? "_release" : "_select")
                text: serial !== "" ? qsTr("Release") : qsTr("Select")
                onClicked: serial !== "" ? dialog.releaseShin(modelData.side) : dialog.chooseShin(modelData.side)
            }
        }
    }
}
