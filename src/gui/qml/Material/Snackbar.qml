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
    // A long message (a failure naming a file) wraps instead of losing its end.
    height: Math.max(Units.dp(48), message.implicitHeight + Units.dp(32))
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
            id: message
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: Units.dp(16)
            anchors.rightMargin: Units.dp(16)
            text: snackbar.text
            color: Theme.dark.textColor
            wrapMode: Text.Wrap
        }
    }
}
