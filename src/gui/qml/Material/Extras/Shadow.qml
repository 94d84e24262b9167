import QtQuick 2.15

// A soft drop shadow from plain rectangles, so it draws on the software
// renderer too. Place it behind the item it belongs to.
Item {
    id: shadow

    property real elevation: 1
    property real radius: 2

    visible: elevation > 0

    Repeater {
        model: Math.min(Math.ceil(shadow.elevation), 4)
        Rectangle {
            x: -index
            y: index + 1
            width: shadow.width + 2 * index
            height: shadow.height + index
            radius: shadow.radius + index
            color: Qt.rgba(0, 0, 0, 0.07)
        }
    }
}
