import QtQuick 2.15

// Stands in for the screens' floating round button of the same name.
Rectangle {
    width: 56; height: 56; radius: 28; color: "seagreen"
    Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 24 }
    MouseArea { anchors.fill: parent }
}
