import QtQuick 2.15
import Material.Extras 0.1

// A surface with a background colour, rounded corners and an elevation shadow.
Item {
    id: view

    property real elevation: 0
    property color backgroundColor: "white"
    property real radius: 0
    property color tintColor: "transparent"
    default property alias content: surface.data

    Shadow {
        anchors.fill: surface
        elevation: view.elevation
        radius: view.radius
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        radius: view.radius
        color: Qt.tint(view.backgroundColor, view.tintColor)
    }
}
