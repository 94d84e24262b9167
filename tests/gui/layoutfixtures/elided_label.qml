import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    width: 400; height: 200; visible: true
    Text { x: 10; y: 10; width: 60; elide: Text.ElideRight; text: "Kit Configuration"; font.pixelSize: 16 }
}
