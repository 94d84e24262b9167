import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

Window {
    width: 300; height: 200; visible: true
    Popup {
        x: 20; y: 20; width: 200; height: 400; visible: true
        contentItem: Text { text: "tall" }
    }
}
