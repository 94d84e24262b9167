import QtQuick 2.15

// Stands in for the screens' round icon button of the same name: the icon is a glyph of the icon
// font, none when the name is not known.
Item {
    property string iconName
    implicitWidth: 40; implicitHeight: 40
    Text {
        anchors.centerIn: parent
        text: parent.iconName === "play" ? "\u25B6" : ""
        font.pixelSize: 24
    }
    MouseArea { anchors.fill: parent }
}
