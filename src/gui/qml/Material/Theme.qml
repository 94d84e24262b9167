pragma Singleton
import QtQuick 2.15

// Colours shared by every component. The screens read accentColor,
// backgroundColor and light.iconColor; the rest serves the library itself.
QtObject {
    id: theme

    property color primaryColor: "#1976D2"
    property color primaryDarkColor: "#0D47A1"
    property color accentColor: "#FF5722"
    property color backgroundColor: "#F5F5F5"
    property color errorColor: "#D32F2F"

    // Icon font: family and the name -> glyph map, filled by the engine
    // set-up once the font is loaded. Unknown names show nothing.
    property string iconFontFamily: "Material Design Icons"
    property var iconGlyphs: ({})

    readonly property QtObject light: QtObject {
        readonly property color textColor: Qt.rgba(0, 0, 0, 0.87)
        readonly property color subTextColor: Qt.rgba(0, 0, 0, 0.54)
        readonly property color iconColor: Qt.rgba(0, 0, 0, 0.54)
        readonly property color hintColor: Qt.rgba(0, 0, 0, 0.38)
        readonly property color dividerColor: Qt.rgba(0, 0, 0, 0.12)
    }

    readonly property QtObject dark: QtObject {
        readonly property color textColor: Qt.rgba(1, 1, 1, 1)
        readonly property color subTextColor: Qt.rgba(1, 1, 1, 0.70)
        readonly property color iconColor: Qt.rgba(1, 1, 1, 1)
        readonly property color hintColor: Qt.rgba(1, 1, 1, 0.50)
        readonly property color dividerColor: Qt.rgba(1, 1, 1, 0.12)
    }

    function isDarkColor(c) {
        var luminance = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
        return c.a > 0.2 && luminance < 0.5
    }

    // Foreground colour that reads well on the given background.
    function lightDark(background, onLight, onDark) {
        return isDarkColor(background) ? onDark : onLight
    }

    function iconGlyph(name) {
        var glyph = iconGlyphs[name]
        return glyph === undefined ? "" : glyph
    }
}
