import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// Two push buttons, the second one with neither text nor icon.
Window {
    width: 300; height: 200; visible: true
    Row {
        spacing: 8
        Button { objectName: "okButton"; text: "OK" }
        Button { objectName: "uploadButton"; text: "" }
    }
}
