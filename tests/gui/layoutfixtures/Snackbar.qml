import QtQuick 2.15

// Stands in for the screens' message bar of the same name: a message across the bottom.
Rectangle {
    property alias text: message.text
    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    height: 48; color: "#323232"
    Text { id: message; x: 16; anchors.verticalCenter: parent.verticalCenter; color: "white"; font.pixelSize: 14 }
}
