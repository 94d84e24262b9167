import QtQuick 2.15
import QtQuick.VirtualKeyboard 2.1

// The on-screen keyboard (created by Scripts.createVirtualKeyboard when
// "Gui/GuiVirtualKeyboard" is set): as wide as the window; while the input
// method is visible it sits on the window's bottom edge, otherwise just above
// the window's top edge, out of sight.
InputPanel {
    id: keyboard
    z: 1000
    x: 0
    width: parent ? parent.width : 0
    y: Qt.inputMethod.visible ? (parent ? parent.height : 0) - height : -height
}
