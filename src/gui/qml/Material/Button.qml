import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Controls.Material 2.15 as Style

Controls.Button {
    property real elevation: flat ? 0 : 1
    property ExclusiveGroup exclusiveGroup

    Style.Material.elevation: elevation
    Controls.ButtonGroup.group: exclusiveGroup
    checkable: exclusiveGroup !== null
}
