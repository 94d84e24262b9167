import QtQuick 2.15
import Material.Extras 0.1

// Floating round button with one icon; isMiniSize makes it the small one.
Item {
    id: button

    property Action action
    property string iconName: action ? action.iconName : ""
    property url iconSource
    property bool isMiniSize: false
    property color backgroundColor: Theme.accentColor
    property color iconColor: Theme.lightDark(backgroundColor, Theme.light.iconColor, Theme.dark.iconColor)
    property real elevation: 2

    signal clicked

    implicitWidth: isMiniSize ? Units.dp(40) : Units.dp(56)
    implicitHeight: implicitWidth
    opacity: enabled ? 1 : 0.4

    Shadow {
        anchors.fill: parent
        elevation: button.elevation
        radius: width / 2
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.backgroundColor
    }

    Icon {
        anchors.centerIn: parent
        name: button.iconName
        source: button.iconSource
        color: button.iconColor
    }

    Ripple {
        anchors.fill: parent
        circular: true
        color: Qt.rgba(1, 1, 1, 0.2)
        onClicked: {
            if (button.action)
                button.action.trigger(button)
            button.clicked()
        }
    }
}
