import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// canToggle lets a click on the checked button clear it again.
Controls.RadioButton {
    id: radio

    property ExclusiveGroup exclusiveGroup
    property bool canToggle: false
    property bool wasChecked: false

    Controls.ButtonGroup.group: exclusiveGroup
    onPressed: wasChecked = checked
    onClicked: {
        if (canToggle && wasChecked)
            checked = false
    }
}
