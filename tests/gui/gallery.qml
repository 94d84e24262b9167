import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import Material.Extras 0.1
import Material.ListItems 0.1 as ListItem

// Every component of the library on one page, for the gallery test.
ApplicationWindow {
    id: window
    objectName: "window"
    title: "Material gallery"
    width: 1000
    height: 760
    minimumWidth: 600
    minimumHeight: 400
    visible: true

    property int dialogAccepted: 0
    property int dialogRejected: 0
    property int dialogClosed: 0
    property int actionTriggered: 0
    property int goBackCount: 0
    property bool keepSecondPage: false

    initialPage: TabbedPage {
        id: mainPage
        objectName: "mainPage"
        title: "Gallery"
        actionBar.maxActionCount: 2
        actions: [
            Action { objectName: "searchAction"; name: "Search"; iconName: "action/search"; onTriggered: window.actionTriggered++ },
            Action { name: "Settings"; iconName: "action/settings"; shortcut: "Ctrl+," },
            Action { objectName: "overflowAction"; name: "About"; iconName: "action/info" },
            Action { name: "Hidden"; visible: false }
        ]
        rightSidebar: PageSidebar {
            objectName: "sidebar"
            showing: true
            width: 200
            Label { anchors.centerIn: parent; text: "Sidebar" }
        }

        Tab {
            title: "Controls"
            sourceComponent: controlsComponent
        }
        Tab {
            objectName: "pickersTab"
            title: "Pickers"
            sourceComponent: Item {
                RowLayout {
                    anchors.fill: parent
                    DatePicker { objectName: "datePicker"; selectedDate: new Date(2026, 1, 14) }
                    TimePicker { objectName: "timePicker"; prefer24Hour: true; hours: 13; minutes: 25 }
                }
            }
        }
    }

    Component {
        id: secondPageComponent
        Page {
            objectName: "secondPage"
            title: "Second"
            onGoBack: {
                window.goBackCount++
                event.accepted = window.keepSecondPage
            }
            Label { anchors.centerIn: parent; text: "Second page"; style: "headline" }
        }
    }

    Component {
        id: controlsComponent

        Flickable {
            id: flick
            contentHeight: grid.implicitHeight + 32
            clip: true

            GridLayout {
                id: grid
                x: 16
                y: 16
                width: flick.width - 32
                columns: 3
                columnSpacing: 24
                rowSpacing: 12

                Label { text: "Headline"; style: "headline" }
                Label { text: "Title"; style: "title" }
                Label { text: "Subheading"; style: "subheading" }
                Label { text: "Body 2"; style: "body2" }
                Label { text: "Caption"; style: "caption" }
                Label { text: "Menu / dialog / heading"; style: "menu" }

                Button { objectName: "pushButton"; text: "Push page"; elevation: 1; onClicked: window.pageStack.push(secondPageComponent) }
                Button { objectName: "dialogButton"; text: "Open dialog"; onClicked: dialog.open() }
                Button { objectName: "snackButton"; text: "Snackbar"; onClicked: snackbar.open("Saved") }
                Button {
                    objectName: "simpleMenuButton"
                    text: "Menu"
                    onClicked: simpleMenu.open()
                    SimpleMenu {
                        id: simpleMenu
                        objectName: "simpleMenu"
                        y: parent.height
                        model: ["One", "Two", "Three"]
                        selectedIndex: 1
                    }
                }
                Item { Layout.columnSpan: 2; implicitHeight: 1 }

                ExclusiveGroup { id: group }
                RadioButton { objectName: "radioA"; text: "A"; checked: true; exclusiveGroup: group }
                RadioButton { objectName: "radioB"; text: "B"; exclusiveGroup: group; canToggle: true }
                CheckBox {
                    objectName: "checkA"
                    property int toggles: 0
                    text: "Check"
                    checked: true
                    onToggled: toggles++
                }
                CheckBox {
                    objectName: "checkKept"
                    property int toggles: 0
                    text: "Kept"
                    canToggle: false
                    onToggled: toggles++
                }
                Switch { text: "Switch"; checked: true }

                TextField { objectName: "textField"; placeholderText: "Name"; floatingLabel: true; helperText: "Your name"; characterLimit: 10; text: "Korvan" }
                TextField { placeholderText: "Number"; showBorder: false; validator: IntValidator { bottom: 0; top: 99 } }
                TextField { placeholderText: "Password"; echoMode: TextInput.Password }

                MenuField {
                    objectName: "menuField"
                    model: ["Apple", "Banana", "Cherry", "Damson"]
                    maxVisibleItems: 3
                }
                MenuField {
                    objectName: "roleMenuField"
                    textRole: "label"
                    model: ListModel {
                        ListElement { label: "First"; code: 1 }
                        ListElement { label: "Second"; code: 2 }
                    }
                    selectedIndex: 1
                }
                Slider { objectName: "slider"; minimumValue: 10; maximumValue: 20; stepSize: 2; value: 14; numericValueLabel: true; knobLabel: value + " Hz" }

                ProgressBar { value: 0.4 }
                ProgressBar { indeterminate: true }
                RowLayout {
                    ProgressCircle { indeterminate: true }
                    ProgressCircle { indeterminate: false; value: 0.7 }
                }

                RowLayout {
                    Icon { name: "action/home"; size: 24 }
                    IconButton { objectName: "iconButton"; iconName: "action/delete"; onClicked: drawer.open() }
                    ActionButton { objectName: "sheetButton"; iconName: "content/add"; onClicked: sheet.open() }
                    ActionButton { iconName: "content/add"; isMiniSize: true }
                }
                Card {
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 80
                    elevation: 2
                    Label { anchors.centerIn: parent; text: "Card" }
                }
                View {
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 80
                    elevation: 1
                    backgroundColor: Theme.accentColor
                    Ripple { anchors.fill: parent }
                }

                Column {
                    Layout.preferredWidth: 260
                    Layout.columnSpan: 3

                    ListItem.Standard { width: parent.width; text: "Standard"; iconName: "action/home"; selected: true }
                    ListItem.BaseListItem { width: parent.width; showDivider: true }

                    Rectangle {
                        width: parent.width
                        height: 150
                        color: "white"
                        ListView {
                            id: list
                            anchors.fill: parent
                            clip: true
                            model: 6
                            delegate: ListItem.Subtitled {
                                width: list.width
                                text: "Item " + index
                                subText: "Details"
                                selected: index === 1
                                secondaryItem: Switch { checked: index % 2 === 0 }
                            }
                        }
                        Scrollbar { flickableItem: list }
                    }
                }
            }
        }
    }

    Dialog {
        id: dialog
        objectName: "dialog"
        title: "Delete?"
        text: "This removes the measurement."
        positiveButtonText: "Delete"
        negativeButtonText: "Keep"
        onAccepted: window.dialogAccepted++
        onRejected: window.dialogRejected++
        onClosed: window.dialogClosed++
        Label { text: "Extra content" }
    }

    NavigationDrawer {
        id: drawer
        objectName: "drawer"
        Label { text: "Drawer" }
    }

    BottomSheet {
        id: sheet
        objectName: "sheet"
        height: 120
        Label { text: "Sheet" }
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
        duration: 100
    }
}
