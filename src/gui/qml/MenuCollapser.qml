import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// A section with a header that folds its content away.
Item {
    id: collapser

    property string title
    property bool expanded: true
    property bool showHeader: true
    property bool showCloseButton: false
    property bool showExpandButton: true
    property bool animated: true
    property alias headerItems: headerExtras.data
    default property alias content: body.data
    property real collapsedHeight: header.height
    property real expandedHeight: body.childrenRect.height + header.height
    readonly property real forcedHeight: expanded ? expandedHeight + header.height : collapsedHeight

    signal closeClicked()

    clip: true
    implicitHeight: forcedHeight
    Layout.minimumHeight: collapsedHeight
    Layout.maximumHeight: forcedHeight
    Layout.preferredHeight: forcedHeight

    Behavior on implicitHeight {
        enabled: collapser.animated
        NumberAnimation { duration: 200 }
    }

    onExpandedChanged: console.debug("collapsed: " + collapsedHeight + " expanded: " + expandedHeight
                                     + " forced: " + forcedHeight)

    RowLayout {
        id: header
        visible: collapser.showHeader
        anchors { left: parent.left; right: parent.right; top: parent.top }
        // As tall as its buttons: a folded section must not cut them.
        height: collapser.showHeader ? Math.max(Units.dp(30), implicitHeight) : 0

        Label {
            text: collapser.title
            style: "dialog"
            color: Theme.accentColor
            Layout.fillWidth: true
        }

        Row { id: headerExtras }

        IconButton {
            objectName: "expandButton"
            visible: collapser.showExpandButton
            iconName: collapser.expanded ? "navigation/expand_less" : "navigation/expand_more"
            onClicked: collapser.expanded = !collapser.expanded
        }

        IconButton {
            visible: collapser.showCloseButton
            iconName: "navigation/close"
            onClicked: collapser.closeClicked()
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: childrenRect.height
        visible: collapser.expanded
    }
}
