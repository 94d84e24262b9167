import QtQuick 2.15
import Material 0.3

// The field of a place: the pitch picture in the place's aspect ratio, the
// seven anchor slots and one marker per player of the measurement.
Item {
    id: view
    objectName: "decaKitView"

    property string placeID: ""
    property real placeWidth: 105
    property real placeHeight: 68
    // Players shown on the field: [{ label, team, x, y, hasBall }] in metres.
    property var players: []
    readonly property bool hasPlaces: typeof kitModel.Places !== "undefined"
    // Slot positions in field fractions, by anchor position 1..7.
    readonly property var anchorSlots: [
        { position: 1, fx: 0, fy: 0 }, { position: 2, fx: 0.5, fy: 0 }, { position: 3, fx: 1, fy: 0 },
        { position: 4, fx: 0, fy: 1 }, { position: 5, fx: 0.35, fy: 1 }, { position: 6, fx: 1, fy: 1 },
        { position: 7, fx: 0.65, fy: 1 }
    ]

    implicitHeight: field.height + Units.dp(60)

    Image {
        id: field
        anchors.horizontalCenter: parent.horizontalCenter
        y: Units.dp(30)
        width: parent.width - Units.dp(140)
        height: view.placeWidth > 0 ? width * view.placeHeight / view.placeWidth : width * 0.65
        source: "images/field.svg"
        sourceSize.width: width
        opacity: 0.2
    }

    Repeater {
        model: view.players
        DecaTag {
            x: field.x + modelData.x / view.placeWidth * field.width - width / 2
            y: field.y + modelData.y / view.placeHeight * field.height - height / 2
            label: modelData.label
            team: modelData.team
            hasBall: !!modelData.hasBall
        }
    }

    Repeater {
        model: view.anchorSlots
        DecaAnchor {
            position: modelData.position
            x: field.x + modelData.fx * field.width - width / 2
            y: field.y + modelData.fy * field.height - height / 2
            enabled: view.hasPlaces
            onAdd: {
                anchorSelection.position = position
                devDecaUnassignedAnchorsModel.updateFilter()
                anchorSelection.open()
            }
            onRemove: kitModel.Places.removeAnchorFromPlace(view.placeID, position)
        }
    }

    Dialog {
        id: anchorSelection
        property int position
        title: qsTr("Device selection")
        Label {
            visible: devDecaUnassignedAnchorsModel.Count === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("No unassigned devices")
        }
        Button {
            text: qsTr("Identify all")
            onClicked: {
                for (var i = 0; i < anchorList.count; ++i)
                    setupController.setIdentifyDevice(anchorList.itemAtIndex(i).serial, true)
            }
        }
        ListView {
            id: anchorList
            width: parent.width
            height: Math.min(contentHeight, Units.dp(240))
            model: devDecaUnassignedAnchorsModel
            delegate: ListItemRow {
                serial: model.Name || ""
                onChosen: {
                    setupController.setDeviceColor(serial, 0x0000FF)
                    setupController.setIdentifyDevice(serial, true)
                    kitModel.Places.addAnchorToPlace(view.placeID, anchorSelection.position, serial)
                    anchorSelection.close()
                }
            }
        }
    }

    component ListItemRow: Rectangle {
        property string serial
        signal chosen
        width: anchorList.width
        height: Units.dp(40)
        Label { anchors.verticalCenter: parent.verticalCenter; x: Units.dp(8); text: parent.serial }
        MouseArea { anchors.fill: parent; onClicked: parent.chosen() }
    }
}
