import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Two lines: text and subText, with an optional icon and secondary item.
BaseListItem {
    id: item

    property string text
    property string subText
    property string iconName
    property alias content: contentHolder.data
    property alias secondaryItem: secondaryHolder.data

    implicitHeight: Units.dp(64)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: item.margins
        anchors.rightMargin: item.margins
        spacing: Units.dp(16)

        Icon {
            visible: item.iconName !== ""
            name: item.iconName
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Units.dp(2)

            Label {
                Layout.fillWidth: true
                text: item.text
                style: "subheading"
                color: item.selected ? Theme.primaryColor : Theme.light.textColor
                elide: Text.ElideRight
            }
            Label {
                visible: item.subText !== ""
                Layout.fillWidth: true
                text: item.subText
                style: "body1"
                color: Theme.light.subTextColor
                elide: Text.ElideRight
            }
            Item {
                id: contentHolder
                visible: children.length > 0
                Layout.fillWidth: true
                implicitHeight: childrenRect.height
            }
        }

        Item {
            id: secondaryHolder
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
