import QtQuick 2.15
import Material 0.3

// One step tile of a measurement: coloured by how many kits reached the step.
Item {
    id: tile

    property string iconName
    property string hoverText
    property int status: 2
    property int previousStatus: 0
    property bool disabled: false
    property bool alwaysEnabled: false
    readonly property bool clickable: !disabled && previousStatus !== 2 && (status !== 0 || alwaysEnabled)
    signal clicked

    width: Units.dp(48)
    height: Units.dp(48)

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: tile.status === 0 ? "yellowgreen" : tile.status === 1 ? "yellow" : Theme.backgroundColor
        opacity: tile.clickable || tile.status !== 2 ? 1 : 0.5
    }
    Icon {
        anchors.centerIn: parent
        name: tile.iconName
    }
    Label {
        anchors { bottom: parent.top; horizontalCenter: parent.horizontalCenter }
        visible: mouse.containsMouse
        text: tile.hoverText
        style: "caption"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: tile.clickable
        onClicked: tile.clicked()
    }
}
