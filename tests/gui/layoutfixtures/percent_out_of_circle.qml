import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A percentage wider than the round progress it is written in.
Window {
    width: 300; height: 200; visible: true
    BusyIndicator {
        x: 20; y: 20; width: 24; height: 24; running: false
        Text { anchors.centerIn: parent; text: "100%"; font.pixelSize: 14 }
    }
}
