import QtQuick 2.15
import Material 0.3

// A titled list section of the plotter page's side bar; scrolls to its last
// row when the rows no longer fit.
Column {
    property alias model: list.model
    property alias delegate: list.delegate
    property alias title: heading.text

    Label { id: heading; style: "subheading" }
    ListView {
        id: list
        width: parent.width
        height: Math.min(contentHeight, Units.dp(240))
        clip: true
        onCountChanged: if (contentHeight > height) positionViewAtEnd()
    }
}
