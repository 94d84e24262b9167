import QtQuick 2.15
import Material 0.3

// An icon of the icon font by its name in the font's table (helper.icon),
// optionally inside a circle; a long press can repeat clicks.
Item {
    id: fontIcon

    property real size: 20
    property string name: "panda"
    property color color: Theme.light.iconColor
    property bool circular: false
    property color circleColor: "transparent"
    property bool pressAndHoldEnabled: false
    property bool isHovered: mouseArea.containsMouse

    signal clicked()
    signal hovered(bool containsMouse)

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        visible: fontIcon.circular
        radius: width / 2
        color: fontIcon.circleColor
        border.width: 3
        border.color: fontIcon.color
    }

    Text {
        anchors.centerIn: parent
        text: helper.icon(fontIcon.name)
        font.family: Theme.iconFontFamily
        font.pixelSize: fontIcon.circular ? 0.7 * fontIcon.size : fontIcon.size
        color: fontIcon.color
    }

    Timer {
        id: repeatTimer
        objectName: "repeatTimer"
        property int heldMs: 0
        interval: 100
        repeat: true
        onTriggered: {
            heldMs += interval
            interval = Math.max(20, 100 - heldMs / 20)
            fontIcon.clicked()
        }
    }

    Ripple {
        id: mouseArea
        objectName: "iconRipple"
        anchors.fill: parent
        circular: true
        hoverEnabled: true
        onContainsMouseChanged: fontIcon.hovered(containsMouse)
        onClicked: fontIcon.clicked()
        onPressAndHold: {
            // Without repeat a long press is an ordinary click on release;
            // a handled long press would swallow it.
            if (!fontIcon.pressAndHoldEnabled) {
                mouse.accepted = false
                return
            }
            repeatTimer.heldMs = 0
            repeatTimer.interval = 100
            repeatTimer.start()
        }
        onReleased: repeatTimer.stop()
        onCanceled: repeatTimer.stop()
    }
}
