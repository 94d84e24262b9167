import QtQuick 2.15

// A panel at the page's right edge, shown while "showing" is true.
Rectangle {
    id: sidebar

    property bool showing: true
    property string title

    implicitWidth: Units.dp(280)
    visible: showing
    color: "white"

    Rectangle {
        anchors.left: parent.left
        height: parent.height
        width: 1
        color: Theme.light.dividerColor
    }
}
