import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    width: 200; height: 100; visible: true
    Text { x: 150; y: 10; text: "revision 0123456789abcdef"; font.pixelSize: 16 }
}
