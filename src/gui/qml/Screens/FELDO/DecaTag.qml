import QtQuick 2.15
import Material 0.3

// A player's marker on the field at its location; ball possession is
// highlighted. A click asks for the player's heat map, which the field shows
// while the marker is ringed.
Rectangle {
    id: marker

    property string label
    property string team: "1"
    property bool hasBall: false
    property bool heatMapShown: false
    signal clicked

    width: Units.dp(24)
    height: width
    radius: width / 2
    color: team === "2" ? "red" : "blue"
    border.width: hasBall || heatMapShown ? Units.dp(3) : 1
    border.color: hasBall ? "gold" : heatMapShown ? "black" : "white"

    Label {
        anchors.centerIn: parent
        text: marker.label
        color: "white"
        style: "caption"
    }

    MouseArea {
        anchors.fill: parent
        onClicked: marker.clicked()
    }
}
