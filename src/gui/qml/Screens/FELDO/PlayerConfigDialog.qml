import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Player Configuration": the player's details and the two shin sensors.
// A kit without a name is deleted again when the dialog is cancelled.
Dialog {
    id: dialog

    property string kitID: ""
    // The team-sport kit's attributes, in the order the kit stores them.
    // Its attribute enumeration comes with the team-sport kit class.
    readonly property var attributeOrder: ["team", "age", "height", "weight", "name", "number"]

    title: qsTr("Player Configuration")
    positiveButton.enabled: nameField.text !== ""
    dismissOnTap: false

    function openForKit(id) {
        kitID = id || ""
        var values = {}
        for (var i = 0; i < attributeOrder.length; ++i)
            values[attributeOrder[i]] = kitID !== "" ? kitModel.getKitAttributeQML(kitID, i) : ""
        nameField.text = values.name
        numberField.text = values.number
        teamB.checked = values.team === "2"
        teamA.checked = !teamB.checked
        ageField.text = values.age
        heightField.text = values.height
        weightField.text = values.weight
        open()
    }

    onAccepted: {
        var values = { team: teamB.checked ? "2" : "1", age: ageField.text, height: heightField.text,
                       weight: weightField.text, name: nameField.text, number: numberField.text }
        for (var i = 0; i < attributeOrder.length; ++i)
            kitModel.setKitAttributeQML(kitID, i, values[attributeOrder[i]])
    }
    onRejected: if (nameField.text === "" && kitID !== "") kitModel.deleteKitByIdQML(kitID)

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
}
