import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import Material 0.3

// One page of the main window: loaded in the background, scrollable, with a
// progress circle while it loads.
Flickable {
    id: area

    property alias source: loader.source
    readonly property Item page: loader.item

    clip: true
    contentWidth: width
    contentHeight: loader.item ? loader.item.height + 40 : height
    Controls.ScrollBar.vertical: Controls.ScrollBar {}

    Loader {
        id: loader
        width: area.width
        asynchronous: true
        onSourceChanged: console.log("source changed to " + source)
        onLoaded: {
            // A page with a floating button fills at least what is seen of it.
            if (item.areaHeight !== undefined) {
                item.areaHeight = Qt.binding(function () { return area.height - 40 })
                item.visibleBottom = Qt.binding(function () { return area.contentY + area.height })
            }
            if (item.height === 0)
                item.height = Qt.binding(function () { return area.height - 40 })
        }
    }

    ProgressCircle {
        anchors.centerIn: parent
        visible: loader.status === Loader.Loading
        indeterminate: true
    }
}
