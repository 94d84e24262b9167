import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The places of the kit model, one row each.
ListView {
    id: list
    signal chosen(string placeID)

    clip: true
    model: typeof kitModel.Places !== "undefined" ? kitModel.Places : null

    Column {
        objectName: "noPlacesYet"
        visible: list.count === 0
        x: Units.dp(8)
        width: list.width - Units.dp(16)
        Label { text: qsTr("No Locations yet"); style: "body2" }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("This list will display all your Locations. Add one with the \"+\" button.")
        }
    }
    delegate: Rectangle {
        width: list.width
        height: Units.dp(48)
        MouseArea { anchors.fill: parent; onClicked: list.chosen(model.PlaceID || "") }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Units.dp(8)
            Icon { name: "device/antenna" }
            Label { text: model.PlaceName || ""; Layout.fillWidth: true }
            Label { text: model.PlaceSize ? model.PlaceSize.width + " x " + model.PlaceSize.height + "m" : "" }
        }
    }
}
