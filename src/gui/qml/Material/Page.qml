import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// A screen of the page stack with its action bar. goBack(event) is emitted
// before the page leaves the stack; setting event.accepted keeps it.
Controls.Page {
    id: page

    property list<QtObject> actions
    property Action backAction
    property PageSidebar rightSidebar
    property alias actionBar: bar
    readonly property bool canGoBack: Controls.StackView.view !== null && Controls.StackView.index > 0

    signal goBack(var event)

    function push(component, properties) {
        return Controls.StackView.view.push(component, properties || {})
    }

    // Asks the page (goBack) before leaving; returns whether it left.
    function pop() {
        var event = { accepted: false }
        goBack(event)
        if (event.accepted)
            return false
        return forcePop()
    }

    function forcePop() {
        if (!canGoBack)
            return false
        Controls.StackView.view.pop()
        return true
    }

    background: Rectangle {
        color: Theme.backgroundColor
    }

    header: ActionBar {
        id: bar
        title: page.title
        actions: page.actions
        backAction: page.backAction
        showBackButton: page.canGoBack || page.backAction !== null
        onBackClicked: page.pop()
    }

    onRightSidebarChanged: {
        if (rightSidebar) {
            rightSidebar.parent = page
            rightSidebar.anchors.right = page.right
            rightSidebar.anchors.top = page.contentItem.top
            rightSidebar.anchors.bottom = page.bottom
            rightSidebar.z = 1
        }
    }

    rightPadding: rightSidebar && rightSidebar.showing ? rightSidebar.width : 0
}
