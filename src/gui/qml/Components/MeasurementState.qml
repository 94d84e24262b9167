import QtQuick 2.15
import Material 0.3

// One step tile of a measurement: coloured by how many kits reached the step,
// its name always below it (a tool tip over the tile would cover the controls
// above), a bar of the step's progress while it runs. A tile that cannot be
// clicked now is drawn faded, without a border, its name greyed.
Item {
    id: tile

    property string iconName
    property string hoverText
    // StateStatus: 0 completely, 1 partly, 2 none.
    property int status: 2
    // The status of the step before, 0 when there is none.
    property int previousStatus: 0
    property bool disabled: false
    // The step may be taken again although it is complete.
    property bool alwaysEnabled: false
    // 0..1 while the step runs; no tile takes a click meanwhile.
    property real progress: 0
    readonly property bool clickable: !disabled && progress <= 0 && previousStatus !== 2
                                      && (status !== 0 || alwaysEnabled)
    readonly property bool hovered: mouse.containsMouse
    signal clicked

    implicitWidth: Math.max(Units.dp(48), caption.implicitWidth)
    implicitHeight: Units.dp(48) + Units.dp(4) + caption.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: box
        objectName: "tileBox"
        width: Units.dp(48)
        height: Units.dp(48)
        anchors.horizontalCenter: parent.horizontalCenter
        radius: Units.dp(3)
        border.width: Units.dp(2)
        border.color: tile.hovered && tile.clickable ? "gray" : tile.clickable ? "dimgray" : "transparent"
        color: tile.hovered && tile.clickable ? "#ceed8b"
             : tile.progress > 0 ? Theme.backgroundColor
             : tile.status === 0 ? "yellowgreen"
             : tile.status === 1 ? "yellow" : Theme.backgroundColor
        Behavior on color { ColorAnimation { duration: 200 } }

        Rectangle {
            objectName: "tileProgress"
            x: parent.border.width
            y: parent.border.width
            height: parent.height - 2 * parent.border.width
            width: Math.max(0, Math.min(1, tile.progress)) * (parent.width - 2 * parent.border.width)
            color: "yellowgreen"
            opacity: 0.4
            visible: tile.progress > 0
        }
        Icon {
            anchors.centerIn: parent
            name: tile.iconName
            opacity: tile.clickable || tile.status !== 2 ? 1 : 0.35
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            // Hover follows the pointer on every tile, so no highlight stays on a tile that turned
            // inactive under the pointer; a click counts only on an active tile.
            hoverEnabled: true
            cursorShape: tile.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (tile.clickable) tile.clicked()
        }
    }

    Label {
        id: caption
        objectName: "tileCaption"
        anchors { top: box.bottom; topMargin: Units.dp(4); horizontalCenter: parent.horizontalCenter }
        text: tile.hoverText
        style: "caption"
        color: tile.clickable ? Theme.light.textColor : Theme.light.hintColor
    }
}
