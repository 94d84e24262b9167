import QtQuick 2.15
import ImageItemType 1.0
import Material 0.3

// The field of a place: the pitch picture in the place's aspect ratio, the
// seven anchor slots and one marker per player of the measurement. A click on
// a marker lays that player's heat map over the field; a second click hides it.
Item {
    id: view
    objectName: "decaKitView"

    property string placeID: ""
    property real placeWidth: 105
    property real placeHeight: 68
    // The players of the measurement (a player positions model), or null.
    property var positions: null
    // The row whose heat map is shown, -1 for none.
    property int heatMapRow: -1
    // The field's largest height; a page without scrolling sets it so the lower anchors stay in view.
    property real maxFieldHeight: Infinity
    readonly property bool hasPlaces: typeof kitModel.Places !== "undefined"
    // Slot positions in field fractions, by anchor position 1..7.
    readonly property var anchorSlots: [
        { position: 1, fx: 0, fy: 0 }, { position: 2, fx: 0.5, fy: 0 }, { position: 3, fx: 1, fy: 0 },
        { position: 4, fx: 0, fy: 1 }, { position: 5, fx: 0.35, fy: 1 }, { position: 6, fx: 1, fy: 1 },
        { position: 7, fx: 0.65, fy: 1 }
    ]

    // The anchors of the place as the device registry knows them now, by position - 1.
    property var anchorDevices: []
    function refreshAnchors() {
        anchorDevices = hasPlaces && placeID !== "" ? kitModel.updatePlaceDevices(placeID) : []
    }
    onPlaceIDChanged: refreshAnchors()
    Component.onCompleted: refreshAnchors()
    Connections {
        target: devModel
        function onDataChanged() { view.refreshAnchors() }
    }
    Connections {
        target: view.hasPlaces ? kitModel.Places : null
        function onDataChanged() { view.refreshAnchors() }
    }

    implicitHeight: field.height + Units.dp(60)

    Image {
        id: field
        anchors.horizontalCenter: parent.horizontalCenter
        y: Units.dp(30)
        readonly property real aspect: view.placeWidth > 0 && view.placeHeight > 0 ? view.placeHeight / view.placeWidth : 0.65
        width: Math.max(0, Math.min(parent.width - Units.dp(170), view.maxFieldHeight / aspect))
        height: width * aspect
        source: "images/field.svg"
        sourceSize.width: width
        opacity: 0.2
    }

    function showHeatMap(row) {
        heatMapRow = row
        if (row >= 0)
            heatMap.image = positions.heatMap(row)
    }

    Connections {
        target: view.positions
        // New rows after a reload: show the same row's new map, or none when it is gone.
        function onLoaded() { view.showHeatMap(view.heatMapRow < view.positions.Count ? view.heatMapRow : -1) }
    }

    ImageItem {
        id: heatMap
        objectName: "heatMapImage"
        x: field.x
        y: field.y
        width: field.width
        height: field.height
        visible: view.heatMapRow >= 0
    }

    // Players standing close together: a marker that would cover another stands beside its spot,
    // tied to it by a thin line, so every label stays readable. The first row keeps its spot.
    function declutter() {
        var gap = Units.dp(26)
        var placed = []
        var free = function(x, y) {
            for (var k = 0; k < placed.length; ++k) {
                // Markers and their labels are boxes: apart along either axis is apart.
                if (Math.abs(placed[k].x - x) < gap && Math.abs(placed[k].y - y) < gap)
                    return false
            }
            return true
        }
        for (var i = 0; i < markers.count; ++i) {
            var marker = markers.itemAt(i)
            if (!marker)
                continue
            var shift = free(marker.spotX, marker.spotY) ? Qt.point(0, 0) : nearestFree(marker, free, gap)
            marker.shift = shift
            placed.push({ x: marker.spotX + shift.x, y: marker.spotY + shift.y })
        }
    }
    // Rings around the spot, eight directions each, the one above first; the spot itself when all are taken.
    function nearestFree(marker, free, gap) {
        for (var ring = 1; ring <= 4; ++ring) {
            for (var a = 0; a < 8; ++a) {
                var angle = (a * 45 - 90) * Math.PI / 180
                var sx = Math.round(Math.cos(angle) * gap * ring)
                var sy = Math.round(Math.sin(angle) * gap * ring)
                if (free(marker.spotX + sx, marker.spotY + sy))
                    return Qt.point(sx, sy)
            }
        }
        return Qt.point(0, 0)
    }
    function declutterLater() { Qt.callLater(declutter) }

    Repeater {
        id: markers
        model: view.positions
        onItemAdded: view.declutterLater()
        onItemRemoved: view.declutterLater()
        DecaTag {
            id: tag
            objectName: "playerMarker_" + model.Serial
            // The player's spot on the field; the marker stands `shift` away from it.
            readonly property real spotX: field.x + model.PositionX / view.placeWidth * field.width
            readonly property real spotY: field.y + model.PositionY / view.placeHeight * field.height
            property point shift: Qt.point(0, 0)
            onSpotXChanged: view.declutterLater()
            onSpotYChanged: view.declutterLater()
            x: spotX + shift.x - width / 2
            y: spotY + shift.y - height / 2
            label: model.Label || ""
            team: model.Team || "1"
            heatMapShown: view.heatMapRow === index
            onClicked: view.showHeatMap(view.heatMapRow === index ? -1 : index)

            Rectangle {
                objectName: "markerLeader"
                readonly property real length: Math.sqrt(tag.shift.x * tag.shift.x + tag.shift.y * tag.shift.y)
                visible: length > 0
                z: -1
                x: tag.width / 2
                y: tag.height / 2
                width: length
                height: 1
                color: "#505050"
                transformOrigin: Item.TopLeft
                rotation: Math.atan2(-tag.shift.y, -tag.shift.x) * 180 / Math.PI
            }
        }
    }

    Repeater {
        model: view.anchorSlots
        DecaAnchor {
            readonly property var device: view.anchorDevices[modelData.position - 1] || null
            objectName: "anchorSlot_" + modelData.position
            position: modelData.position
            serial: device ? device.serial : ""
            online: device ? device.online : false
            battery: device ? device.battery : 0
            x: field.x + modelData.fx * field.width - width / 2
            y: field.y + modelData.fy * field.height - height / 2
            enabled: view.hasPlaces && view.placeID !== ""
            onAdd: {
                anchorSelection.position = position
                devDecaUnassignedAnchorsModel.setAnchorPlaceID(view.placeID)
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
