import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Slider with the older range names (minimumValue, maximumValue). With
// numericValueLabel a bubble above the knob shows knobLabel while pressed.
Controls.Slider {
    id: slider

    property alias minimumValue: slider.from
    property alias maximumValue: slider.to
    property bool numericValueLabel: false
    property string knobLabel: Math.round(value * 100) / 100

    Rectangle {
        objectName: "knobLabel"
        visible: slider.numericValueLabel && slider.pressed
        width: Units.dp(32)
        height: Units.dp(32)
        radius: width / 2
        color: Theme.accentColor
        x: slider.handle ? slider.handle.x + (slider.handle.width - width) / 2 : 0
        y: (slider.handle ? slider.handle.y : 0) - height - Units.dp(4)

        Label {
            anchors.centerIn: parent
            text: slider.knobLabel
            style: "caption"
            color: Theme.dark.textColor
        }
    }
}
