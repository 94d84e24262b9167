import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Shared behaviour of the panels that slide in from an edge.
Controls.Drawer {
    property bool dismissOnTap: true

    interactive: enabled
    closePolicy: dismissOnTap ? Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                              : Controls.Popup.NoAutoClose

    // A disabled panel stays shut, whoever asks.
    function open() {
        if (enabled)
            visible = true
    }
}
