import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15

// Page title bar: back button, title (or custom content), the first
// maxActionCount visible actions as buttons and the rest in an overflow menu.
Rectangle {
    id: bar

    property string title
    property list<QtObject> actions
    property Action backAction
    property bool showBackButton: false
    property int maxActionCount: 3
    property Item customContent
    property color textColor: Theme.lightDark(color, Theme.light.textColor, Theme.dark.textColor)

    readonly property var visibleActions: {
        var shown = []
        for (var i = 0; i < actions.length; ++i)
            if (actions[i] && actions[i].visible)
                shown.push(actions[i])
        return shown
    }
    // With one action too many, the overflow button would take the place the
    // action needs, so all fit then.
    readonly property var barActions: visibleActions.length <= maxActionCount
                                      ? visibleActions : visibleActions.slice(0, Math.max(0, maxActionCount))
    readonly property var overflowActions: visibleActions.slice(barActions.length)

    signal backClicked

    implicitHeight: Units.dp(56)
    color: Theme.primaryColor

    onCustomContentChanged: {
        if (customContent)
            customContent.parent = customHolder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Units.dp(8)
        anchors.rightMargin: Units.dp(8)
        spacing: Units.dp(8)

        IconButton {
            objectName: "backButton"
            visible: bar.showBackButton
            action: bar.backAction
            iconName: bar.backAction && bar.backAction.iconName !== "" ? bar.backAction.iconName : "navigation/arrow_back"
            color: bar.textColor
            onClicked: {
                if (!bar.backAction)
                    bar.backClicked()
            }
        }

        Label {
            visible: !bar.customContent
            Layout.fillWidth: true
            text: bar.title
            style: "title"
            color: bar.textColor
            elide: Text.ElideRight
        }

        Item {
            id: customHolder
            visible: !!bar.customContent
            Layout.fillWidth: visible
            Layout.fillHeight: true
        }

        Repeater {
            model: bar.barActions
            IconButton {
                action: modelData
                color: bar.textColor
            }
        }

        IconButton {
            id: overflowButton
            objectName: "overflowButton"
            visible: bar.overflowActions.length > 0
            iconName: "navigation/more_vert"
            color: bar.textColor
            onClicked: overflowMenu.open()

            Controls.Menu {
                id: overflowMenu
                objectName: "overflowMenu"
                y: overflowButton.height

                Repeater {
                    model: bar.overflowActions
                    Controls.MenuItem {
                        text: modelData.text
                        enabled: modelData.enabled
                        onTriggered: modelData.trigger(this)
                    }
                }
            }
        }
    }
}
