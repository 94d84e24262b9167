import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

Controls.Switch {
    property ExclusiveGroup exclusiveGroup

    Controls.ButtonGroup.group: exclusiveGroup
}
