import QtQuick 2.15

// Mouse area that shows a spreading circle where it is pressed.
MouseArea {
    id: ripple

    property color color: Qt.rgba(0, 0, 0, 0.1)
    property bool circular: false

    clip: true
    hoverEnabled: false

    Rectangle {
        id: wave
        objectName: "rippleWave"
        property real size: 0
        x: ripple.mouseX - size / 2
        y: ripple.mouseY - size / 2
        width: size
        height: size
        radius: size / 2
        color: ripple.color
        visible: ripple.pressed
    }

    Rectangle {
        anchors.fill: parent
        radius: ripple.circular ? width / 2 : 0
        color: ripple.color
        visible: ripple.pressed
    }

    NumberAnimation {
        id: grow
        target: wave
        property: "size"
        from: 0
        to: 2 * Math.max(ripple.width, ripple.height)
        duration: 300
    }

    onPressed: grow.restart()
}
