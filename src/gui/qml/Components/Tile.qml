import QtQuick 2.15
import Material 0.3

// A captioned tile of the device settings dialog.
Item {
    property string caption
    default property alias content: body.data
    width: Units.dp(230)
    height: Units.dp(90)

    Label {
        id: head
        text: parent.caption
        color: Theme.accentColor
        style: "body2"
    }
    Column {
        id: body
        anchors { top: head.bottom; left: parent.left; right: parent.right; topMargin: Units.dp(4) }
        spacing: Units.dp(4)
    }
}
