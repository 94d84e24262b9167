import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A caption that runs under the switch beside it.
Window {
    width: 400; height: 200; visible: true
    Text { x: 10; y: 10; text: "Show Welcome Screen, applied on next start"; font.pixelSize: 16 }
    Switch { x: 150; y: 0 }
}
