import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Locations": the places with their anchors; a click opens the place.
Item {
    id: page
    objectName: "locationsPage"

    // The places of the team-sport kit model.
    readonly property bool hasPlaces: typeof kitModel.createPlaceQML === "function"

    function openPlace(placeID) {
        pageStack.push(Qt.resolvedUrl("DecaKitScreen.qml"), { placeID: placeID })
    }

    Card {
        anchors.fill: parent
        anchors.leftMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.rightMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Units.dp(16)
            Label { text: qsTr("Select the location"); style: "title" }
            Label {
                objectName: "placesMissingLabel"
                visible: !page.hasPlaces
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Locations are not available in this build: it has no positioning places.")
            }
            DecaLocationChooser {
                visible: page.hasPlaces
                Layout.fillWidth: true
                Layout.fillHeight: true
                onChosen: page.openPlace(placeID)
            }
        }

        ActionButton {
            objectName: "newPlaceButton"
            anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(16) }
            iconName: "content/add"
            enabled: page.hasPlaces
            onClicked: {
                placeDialog.placeID = kitModel.createPlaceQML()
                placeNameField.text = ""
                placeDialog.open()
            }
        }
    }

    Dialog {
        id: placeDialog
        objectName: "placeDialog"
        property string placeID
        title: qsTr("Kit Configuration")
        positiveButton.enabled: placeNameField.text !== ""
        TextField { id: placeNameField; objectName: "placeNameField"; width: parent.width; placeholderText: qsTr("Please enter a Kit place name") }
        onAccepted: kitModel.Places.setDataByID(placeID, placeNameField.text, "PlaceName")
        onRejected: if (placeNameField.text === "") kitModel.deletePlaceQML(placeID)
    }
}
