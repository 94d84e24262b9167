import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Round progress: a spinner when indeterminate, else an arc for value in
// [minimumValue, maximumValue].
Item {
    id: circle

    property bool indeterminate: true
    property real value: 0
    property real minimumValue: 0
    property real maximumValue: 1
    property color color: Theme.accentColor
    property real dashThickness: Units.dp(3)
    readonly property real fraction: maximumValue > minimumValue
                                     ? Math.max(0, Math.min(1, (value - minimumValue) / (maximumValue - minimumValue))) : 0

    implicitWidth: Units.dp(32)
    implicitHeight: Units.dp(32)

    Controls.BusyIndicator {
        anchors.fill: parent
        visible: circle.indeterminate
        running: visible
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        visible: !circle.indeterminate
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = Math.min(width, height) / 2 - circle.dashThickness
            ctx.lineWidth = circle.dashThickness
            ctx.strokeStyle = circle.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * circle.fraction, false)
            ctx.stroke()
        }
    }

    onFractionChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
}
