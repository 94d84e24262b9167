import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQml.Models 2.15
import "menutext.js" as MenuText

// A field showing the chosen entry of a model; a click opens the menu.
Item {
    id: field

    property var model
    property string textRole
    property int selectedIndex: 0
    readonly property string selectedText: {
        var entry = texts.count > 0 && selectedIndex >= 0 && selectedIndex < texts.count
                    ? texts.objectAt(selectedIndex) : null
        return entry ? entry.text : ""
    }
    property int maxVisibleItems: 6
    property string helperText

    signal itemSelected(int index)

    implicitWidth: Units.dp(180)
    implicitHeight: Units.dp(40)
    opacity: enabled ? 1 : 0.5

    // The texts of every entry, whatever kind of model it is.
    Instantiator {
        id: texts
        model: field.model
        delegate: QtObject {
            readonly property string text: MenuText.entryText(model, field.textRole)
        }
    }

    Label {
        anchors.left: parent.left
        anchors.right: arrow.left
        anchors.verticalCenter: parent.verticalCenter
        text: field.selectedText
        style: "subheading"
        elide: Text.ElideRight
    }

    Label {
        id: arrow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "\u25BE"
        color: Theme.light.iconColor
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.light.dividerColor
    }

    Ripple {
        anchors.fill: parent
        onClicked: menu.open()
    }

    SimpleMenu {
        id: menu
        objectName: "menuFieldMenu"
        width: field.width
        model: field.model
        textRole: field.textRole
        selectedIndex: field.selectedIndex
        maxVisibleItems: field.maxVisibleItems
        onItemSelected: {
            field.selectedIndex = index
            field.itemSelected(index)
        }
    }
}
