import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Text in one of the type styles: "display1", "headline", "title",
// "subheading", "body2", "body1", "menu", "dialog", "caption", "button",
// "heading".
Controls.Label {
    id: label

    property string style: "body1"

    readonly property var styles: ({
        "display1": { size: 34, weight: Font.Normal },
        "headline": { size: 24, weight: Font.Normal },
        "heading": { size: 20, weight: Font.DemiBold },
        "title": { size: 20, weight: Font.DemiBold },
        "subheading": { size: 16, weight: Font.Normal },
        "body2": { size: 14, weight: Font.DemiBold },
        "body1": { size: 14, weight: Font.Normal },
        "menu": { size: 14, weight: Font.DemiBold },
        "dialog": { size: 16, weight: Font.Normal },
        "caption": { size: 12, weight: Font.Normal },
        "button": { size: 14, weight: Font.DemiBold }
    })
    readonly property var fontStyle: styles[style] !== undefined ? styles[style] : styles["body1"]

    font.pixelSize: Units.dp(fontStyle.size)
    font.weight: fontStyle.weight
    color: style === "caption" ? Theme.light.subTextColor : Theme.light.textColor
}
