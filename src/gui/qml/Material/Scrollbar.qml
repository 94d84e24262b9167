import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15 as Controls

// Vertical scroll bar for any Flickable, placed at its right edge.
Controls.ScrollBar {
    id: bar

    property Flickable flickableItem

    parent: flickableItem
    orientation: Qt.Vertical
    x: flickableItem ? flickableItem.width - width : 0
    height: flickableItem ? flickableItem.height : 0
    size: flickableItem ? flickableItem.visibleArea.heightRatio : 0
    active: flickableItem ? flickableItem.moving : false
    policy: size < 1 ? Controls.ScrollBar.AsNeeded : Controls.ScrollBar.AlwaysOff

    Binding {
        target: bar
        property: "position"
        value: bar.flickableItem ? bar.flickableItem.visibleArea.yPosition : 0
        when: !bar.pressed
        restoreMode: Binding.RestoreNone
    }

    onPositionChanged: {
        if (pressed && flickableItem)
            flickableItem.contentY = position * flickableItem.contentHeight + flickableItem.originY
    }
}
