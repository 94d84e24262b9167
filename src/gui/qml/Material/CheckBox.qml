import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

Controls.CheckBox {
    property ExclusiveGroup exclusiveGroup
    property bool canToggle: true

    Controls.ButtonGroup.group: exclusiveGroup
    nextCheckState: function () {
        return checked && !canToggle ? Qt.Checked : (checked ? Qt.Unchecked : Qt.Checked)
    }
}
