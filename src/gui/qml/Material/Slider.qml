import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Slider with the older range names (minimumValue, maximumValue). With
// numericValueLabel a bubble above the knob shows knobLabel while pressed;
// with tickmarksEnabled a mark stands under every step.
Controls.Slider {
    id: slider

    property alias minimumValue: slider.from
    property alias maximumValue: slider.to
    property bool numericValueLabel: false
    property bool tickmarksEnabled: false
    property string knobLabel: Math.round(value * 100) / 100

    Repeater {
        id: ticks
        objectName: "tickmarks"
        model: slider.tickmarksEnabled && slider.stepSize > 0 ? Math.round((slider.to - slider.from) / slider.stepSize) + 1 : 0
        // Under the knob's centre at each step, as the knob itself is placed.
        Rectangle {
            readonly property real knob: slider.handle ? slider.handle.width : 0
            x: slider.leftPadding + index / Math.max(1, ticks.count - 1) * (slider.availableWidth - knob) + knob / 2 - width / 2
            y: slider.topPadding + slider.availableHeight / 2 + Units.dp(8)
            width: Units.dp(2)
            height: Units.dp(6)
            color: Theme.light.hintColor
        }
    }

    Rectangle {
        objectName: "knobLabel"
        visible: slider.numericValueLabel && slider.pressed
        // Round for a short value, wider for one like "140%".
        width: Math.max(Units.dp(32), knobText.implicitWidth + Units.dp(10))
        height: Units.dp(32)
        radius: width / 2
        color: Theme.accentColor
        x: slider.handle ? slider.handle.x + (slider.handle.width - width) / 2 : 0
        y: (slider.handle ? slider.handle.y : 0) - height - Units.dp(4)

        Label {
            id: knobText
            anchors.centerIn: parent
            text: slider.knobLabel
            style: "caption"
            color: Theme.dark.textColor
        }
    }
}
