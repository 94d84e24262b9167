import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Side panel sliding in from the left edge.
Controls.Drawer {
    id: drawer

    property bool dismissOnTap: true

    edge: Qt.LeftEdge
    width: Math.min(Units.dp(320), (parent ? parent.width : Units.dp(400)) - Units.dp(56))
    height: parent ? parent.height : 0
    interactive: enabled
    closePolicy: dismissOnTap ? Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                              : Controls.Popup.NoAutoClose

    // A disabled panel stays shut, whoever asks.
    function open() {
        if (enabled)
            visible = true
    }
}
