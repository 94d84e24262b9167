import QtQuick 2.15

// Stands in for the screens' message bar of the same name: a message across the bottom that
// wraps a long text instead of losing its end.
Rectangle {
    property alias text: message.text
    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    height: Math.max(48, message.implicitHeight + 32); color: "#323232"
    Text {
        id: message
        anchors { left: parent.left; right: parent.right; margins: 16; verticalCenter: parent.verticalCenter }
        color: "white"; font.pixelSize: 14; wrapMode: Text.Wrap
    }
}
