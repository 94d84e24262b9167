import QtQuick 2.15
import QtQuick.Window 2.15

// A title bar whose second action names no icon the font has: a blank button.
Window {
    width: 300; height: 200; visible: true
    Row {
        IconButton { objectName: "startButton"; iconName: "play" }
        IconButton { objectName: "stopButton"; iconName: "" }
    }
}
