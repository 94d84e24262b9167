import QtQuick 2.15

// One tab of a TabbedPage; its sourceComponent is loaded when first shown.
Item {
    id: tab

    readonly property bool isTab: true
    property string title
    property string iconName
    property Component sourceComponent
    property bool selected: false
    readonly property Item item: loader.item

    anchors.fill: parent
    visible: selected

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: tab.sourceComponent
        active: tab.selected || status === Loader.Ready
    }
}
