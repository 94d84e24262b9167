import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Top-level window holding the page stack; initialPage is shown first.
Controls.ApplicationWindow {
    id: window

    property Item initialPage
    property alias pageStack: stack

    color: Theme.backgroundColor

    Controls.StackView {
        id: stack
        anchors.fill: parent
        initialItem: window.initialPage
    }
}
