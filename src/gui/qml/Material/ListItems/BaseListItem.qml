import QtQuick 2.15
import Material 0.3

// A pressable row of a list, highlighted while selected.
Item {
    id: item

    property bool selected: false
    property bool interactive: true
    property bool showDivider: false
    property real margins: Units.dp(16)
    readonly property bool pressed: ripple.pressed

    signal clicked
    signal pressAndHold

    implicitWidth: parent ? parent.width : Units.dp(320)
    implicitHeight: Units.dp(48)
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        color: item.selected ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
    }

    Ripple {
        id: ripple
        anchors.fill: parent
        enabled: item.interactive && item.enabled
        onClicked: item.clicked()
        onPressAndHold: item.pressAndHold()
    }

    Rectangle {
        visible: item.showDivider
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.light.dividerColor
    }
}
