import QtQuick 2.15

// An icon by name (a glyph of the icon font) or by image source.
Item {
    id: icon

    property string name
    property url source
    property real size: Units.dp(24)
    property color color: Theme.light.iconColor
    readonly property bool valid: source.toString() !== "" || glyph.text !== ""

    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        visible: icon.source.toString() !== ""
        source: icon.source
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        fillMode: Image.PreserveAspectFit
    }

    Text {
        id: glyph
        anchors.centerIn: parent
        visible: icon.source.toString() === ""
        text: Theme.iconGlyph(icon.name)
        font.family: Theme.iconFontFamily
        font.pixelSize: icon.size
        color: icon.color
    }
}
