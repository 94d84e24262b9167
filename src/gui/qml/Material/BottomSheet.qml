import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Panel sliding up from the bottom edge.
Controls.Drawer {
    id: sheet

    property bool dismissOnTap: true

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    interactive: enabled
    closePolicy: dismissOnTap ? Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                              : Controls.Popup.NoAutoClose

    // A disabled panel stays shut, whoever asks.
    function open() {
        if (enabled)
            visible = true
    }
}
