import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15

// A page whose content is a row of tabs; the Tab children are its tabs.
Page {
    id: page

    default property alias tabContent: tabHolder.data
    property int selectedTabIndex: 0
    readonly property var tabs: {
        var found = []
        for (var i = 0; i < tabHolder.children.length; ++i)
            if (tabHolder.children[i].isTab === true)
                found.push(tabHolder.children[i])
        return found
    }
    readonly property Tab selectedTab: selectedTabIndex >= 0 && selectedTabIndex < tabs.length
                                       ? tabs[selectedTabIndex] : null

    onTabsChanged: updateSelection()
    onSelectedTabIndexChanged: updateSelection()

    function updateSelection() {
        for (var i = 0; i < tabs.length; ++i)
            tabs[i].selected = (i === selectedTabIndex)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Controls.TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: page.selectedTabIndex
            onCurrentIndexChanged: page.selectedTabIndex = currentIndex

            Repeater {
                model: page.tabs
                Controls.TabButton {
                    text: modelData.title
                }
            }
        }

        Item {
            id: tabHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
