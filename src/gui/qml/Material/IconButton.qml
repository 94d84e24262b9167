import QtQuick 2.15

// A round, flat button showing one icon; with an action it takes the
// action's icon and triggers it.
Item {
    id: button

    property Action action
    property string iconName: action ? action.iconName : ""
    property url iconSource
    property real size: Units.dp(24)
    property color color: Theme.light.iconColor

    signal clicked

    implicitWidth: size + Units.dp(16)
    implicitHeight: size + Units.dp(16)
    enabled: action ? action.enabled : true
    visible: action ? action.visible : true
    opacity: enabled ? 1 : 0.4

    Icon {
        anchors.centerIn: parent
        name: button.iconName
        source: button.iconSource
        size: button.size
        color: button.color
    }

    Ripple {
        anchors.fill: parent
        circular: true
        onClicked: {
            if (button.action)
                button.action.trigger(button)
            button.clicked()
        }
    }
}
