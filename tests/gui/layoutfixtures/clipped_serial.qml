import QtQuick 2.15
import QtQuick.Window 2.15

// A serial number in a box too narrow that clips it.
Window {
    width: 400; height: 200; visible: true
    Rectangle {
        x: 10; y: 10; width: 50; height: 30; clip: true
        Text { text: "a1b2c3d4e5"; font.pixelSize: 16 }
    }
}
