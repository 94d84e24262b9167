import QtQuick 2.15
import Material 0.3

// A player's marker on the field at its location; ball possession is highlighted.
Rectangle {
    id: marker

    property string label
    property string team: "1"
    property bool hasBall: false

    width: Units.dp(24)
    height: width
    radius: width / 2
    color: team === "2" ? "red" : "blue"
    border.width: hasBall ? Units.dp(3) : 1
    border.color: hasBall ? "gold" : "white"

    Label {
        anchors.centerIn: parent
        text: marker.label
        color: "white"
        style: "caption"
    }
}
