import QtQuick 2.15
import QtQuick.Window 2.15

// Two labels of one row, the second placed over the end of the first.
Window {
    width: 400; height: 200; visible: true
    Text { x: 10; y: 10; text: "Show Welcome Screen"; font.pixelSize: 16 }
    Text { x: 60; y: 12; text: "Date and time format"; font.pixelSize: 16 }
}
