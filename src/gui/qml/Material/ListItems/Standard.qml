import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// One line of text, or the caller's content in its place, with an optional
// icon in front and a secondary item at the end.
BaseListItem {
    id: item

    property string text
    property string iconName
    property alias content: contentHolder.data
    property alias secondaryItem: secondaryHolder.data
    property color textColor: selected ? Theme.primaryColor : Theme.light.textColor

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: item.margins
        anchors.rightMargin: item.margins
        spacing: Units.dp(16)

        Icon {
            visible: item.iconName !== ""
            name: item.iconName
        }

        Label {
            visible: contentHolder.children.length === 0
            Layout.fillWidth: true
            text: item.text
            style: "subheading"
            color: item.textColor
            elide: Text.ElideRight
        }

        Item {
            id: contentHolder
            visible: children.length > 0
            Layout.fillWidth: visible
            Layout.fillHeight: true
        }

        Item {
            id: secondaryHolder
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
