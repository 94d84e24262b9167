import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// What passes: a row of a label and a switch side by side, a caption set a
// little into the line above it, a list scrolled so that its rows are cut at
// its edges, and a dialog over a page's text.
Window {
    width: 400; height: 300; visible: true
    Row {
        x: 10; y: 10; spacing: 10
        Text { id: main; text: "Show Welcome Screen"; font.pixelSize: 16 }
        Switch {}
    }
    Column {
        x: 10; y: 60; spacing: -5
        Text { text: "Language"; font.pixelSize: 16 }
        Text { text: "Applied on next application start"; font.pixelSize: 11 }
    }
    ListView {
        x: 10; y: 110; width: 150; height: 70; clip: true
        model: 20
        contentY: 13
        delegate: Text { text: "Row " + index; font.pixelSize: 16; height: 24 }
    }
    Text { x: 200; y: 200; text: "under the dialog"; font.pixelSize: 16 }
    Popup {
        x: 180; y: 180; width: 150; height: 80; visible: true
        contentItem: Text { text: "Over the page" }
    }
}
