import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// One place: its field with the anchors and the players, edit and delete.
Page {
    id: page
    objectName: "placeScreen"

    property string placeID: ""
    readonly property var places: typeof kitModel.Places !== "undefined" ? kitModel.Places : null
    // Counts the places' changes: the values read by id follow an edit (the set-up dialog's size).
    property int placesRevision: 0
    readonly property var size: places && placesRevision >= 0 ? places.getDataByID(placeID, "PlaceSize") : null

    title: places && placesRevision >= 0 ? String(places.getDataByID(placeID, "PlaceName") || "") : ""

    Connections {
        target: page.places
        function onDataChanged() { ++page.placesRevision }
        function onModelReset() { ++page.placesRevision }
    }

    actions: [
        Action {
            name: qsTr("Delete")
            iconName: "action/delete"
            onTriggered: deleteDialog.open()
        },
        Action {
            objectName: "placeEditAction"
            name: qsTr("Edit")
            iconName: "editor/mode_edit"
            onTriggered: setupDialog.open()
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Units.dp(16)
        Label {
            objectName: "placeDimensions"
            text: qsTr("Place dimensions") + " " + (page.size ? page.size.width + " x " + page.size.height + "m" : "-")
        }
        DecaKitView {
            Layout.fillWidth: true
            // The field, its anchors and a part of the player list fit the page.
            maxFieldHeight: page.height * 0.5
            placeID: page.placeID
            placeWidth: page.size ? page.size.width : 105
            placeHeight: page.size ? page.size.height : 68
        }
        PlayersList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            selectable: true
        }
    }

    Dialog {
        id: deleteDialog
        title: qsTr("Delete Location")
        text: qsTr("Are you sure to delete the following location configuration?")
        Label { text: page.title; color: Theme.accentColor }
        onAccepted: {
            kitModel.deletePlaceQML(page.placeID)
            page.forcePop()
        }
    }

    PlaceSetupDialog {
        id: setupDialog
        placeID: page.placeID
    }
}
