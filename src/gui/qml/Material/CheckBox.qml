import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

Controls.CheckBox {
    property ExclusiveGroup exclusiveGroup
    // With canToggle false the user may check the box but not clear it again.
    property bool canToggle: true

    Controls.ButtonGroup.group: exclusiveGroup
    // Only a box that must stay checked gets its own next state: a callable next
    // state skips the control's toggle, and with it the toggled() signal that
    // onToggled handlers wait for.
    nextCheckState: canToggle || !checked ? undefined : function () {
        return Qt.Checked
    }
}
