import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import "menutext.js" as MenuText

// A popup list to choose one entry of a model; shows at most
// maxVisibleItems entries at once and scrolls the rest.
Controls.Popup {
    id: menu

    property var model
    property string textRole
    property int selectedIndex: 0
    property int maxVisibleItems: 6
    readonly property real itemHeight: Units.dp(40)

    signal itemSelected(int index)

    padding: 0
    implicitWidth: Units.dp(200)
    implicitHeight: Math.min(list.count, maxVisibleItems) * itemHeight

    contentItem: ListView {
        id: list
        objectName: "menuList"
        clip: true
        model: menu.model
        currentIndex: menu.selectedIndex
        boundsBehavior: Flickable.StopAtBounds

        Controls.ScrollBar.vertical: Controls.ScrollBar {}

        delegate: Controls.ItemDelegate {
            width: list.width
            height: menu.itemHeight
            text: MenuText.entryText(model, menu.textRole)
            highlighted: index === menu.selectedIndex
            onClicked: {
                menu.selectedIndex = index
                menu.close()
                menu.itemSelected(index)
            }
        }
    }

    onOpened: list.positionViewAtIndex(selectedIndex, ListView.Contain)
}
