import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Heartrate Belt selection": one unassigned belt for a kit.
Dialog {
    id: dialog
    objectName: "beltSelectionDialog"

    property string kitID
    property string address
    property string name
    property string type

    title: qsTr("Heartrate Belt selection")
    width: Units.dp(420)
    dismissOnTap: false
    positiveButton.enabled: address !== ""

    onAboutToShow: {
        address = ""; name = ""; type = ""
        hrUnassignedModel.updateFilter()
    }
    onAccepted: {
        kitModel.setDataByID(kitID, address, 262)
        kitModel.setDataByID(kitID, name, 263)
        kitModel.setDataByID(kitID, type, 264)
    }

    Label { text: hrUnassignedModel.Count + qsTr(" unassigned heart rate belts") }
    Column {
        width: parent.width
        visible: hrUnassignedModel.Count === 0
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("No unassigned heart rate belts"); style: "subheading" }
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Please release or scan for new heart rate belts.") }
    }
    ListView {
        id: list
        width: parent.width
        height: Math.min(contentHeight, Units.dp(300))
        clip: true
        model: hrUnassignedModel
        delegate: Rectangle {
            objectName: "unassignedBelt_" + model.Name
            width: list.width
            height: Units.dp(44)
            color: model.BtAddress === dialog.address ? Theme.backgroundColor : "white"
            RowLayout {
                anchors.fill: parent
                Label { text: model.Name }
                Label {
                    Layout.fillWidth: true
                    text: commonScripts.btleStatusText(model.SecondsSinceLastUpdate, model.LastUpdate, model.Rssi)
                }
                Icon {
                    size: Units.dp(32)
                    name: commonScripts.getSignalStrengthIcon(model.SecondsSinceLastUpdate, model.Rssi)
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    dialog.address = model.BtAddress
                    dialog.name = model.Name
                    dialog.type = String(model.Type)
                    console.log("selected device: A: " + dialog.address + " N: " + dialog.name + "T: " + dialog.type)
                }
            }
        }
    }
}
