import QtQuick 2.15
import QtQuick.Window 2.15

// A scrolling page whose floating button sits at the bottom of the whole page,
// below what is seen.
Window {
    width: 300; height: 200; visible: true
    Flickable {
        anchors.fill: parent; clip: true
        contentHeight: 400
        ActionButton { x: 220; y: 180 }
    }
}
