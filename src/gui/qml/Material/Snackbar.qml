import QtQuick 2.15

// A short message at the bottom of its parent, hidden again after duration ms.
Item {
    id: snackbar

    property string text
    property int duration: 2000
    readonly property bool opened: timer.running

    function open(message) {
        text = message
        timer.restart()
    }

    function close() {
        timer.stop()
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: Units.dp(48)
    z: 10
    visible: opened

    Timer {
        id: timer
        interval: snackbar.duration
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: Units.dp(8)
        radius: Units.dp(2)
        color: "#323232"

        Label {
            anchors.fill: parent
            anchors.leftMargin: Units.dp(16)
            anchors.rightMargin: Units.dp(16)
            verticalAlignment: Text.AlignVCenter
            text: snackbar.text
            color: Theme.dark.textColor
            elide: Text.ElideRight
        }
    }
}
