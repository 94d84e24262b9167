import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import Material 0.3

// The kits page: the kit list, import and export of kit definitions, and the
// configuration dialog with its device and belt selection.
Item {
    id: page
    objectName: "kitsPage"

    // What the page area shows of the page (PageArea sets both): the page fills at least
    // the area, and its floating button stays at the bottom of what is seen.
    property real areaHeight: 0
    property real visibleBottom: height
    height: Math.max(kits.height + Units.dp(140), areaHeight)

    // Kits are made by the edition's kit model; a build without it lists
    // kits but cannot create one.
    readonly property bool canCreateKits: typeof kitModel.createKitQML === "function"

    function editKit(kitID) {
        kitConfig.kitID = kitID
        kitConfig.createdHere = false
        kitConfig.open()
    }

    Card {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(8) }
        height: kits.height + Units.dp(16)
        elevation: 0
        KitsList {
            id: kits
            objectName: "kitsList"
            x: Units.dp(8)
            y: Units.dp(8)
            width: parent.width - Units.dp(16)
            model: kitModel
            kitEditable: true
            onEditKit: page.editKit(kitID)
        }
    }

    Rectangle {
        id: importBox
        anchors { left: parent.left; bottom: parent.bottom; margins: Units.dp(16) }
        color: Theme.accentColor
        radius: Units.dp(2)
        width: importRow.implicitWidth + Units.dp(16)
        height: importRow.implicitHeight + Units.dp(8)
        RowLayout {
            id: importRow
            anchors.centerIn: parent
            Button { objectName: "importKitsButton"; text: qsTr("Import Kits"); onClicked: importDialog.open() }
            Button { objectName: "exportKitsButton"; text: qsTr("Export Kits"); onClicked: exportDialog.open() }
        }
    }

    ActionButton {
        objectName: "newKitButton"
        anchors { right: parent.right; margins: Units.dp(24) }
        y: Math.min(page.height, page.visibleBottom) - height - Units.dp(24)
        iconName: "content/add"
        action: Action {
            name: qsTr("&New")
            shortcut: "Ctrl+N"
            onTriggered: {
                if (!page.canCreateKits) {
                    snackbar.open(qsTr("Creating kits is not available in this build"))
                    return
                }
                kitConfig.kitID = ""
                kitConfig.createdHere = false
                kitConfig.open()
            }
        }
    }

    Dialogs.FileDialog {
        id: importDialog
        title: qsTr("Choose Kit definition file")
        folder: shortcuts.home
        selectMultiple: false
        nameFilters: [qsTr("Korvan kit definition (*.zip)"), qsTr("All files (*)")]
        onAccepted: {
            kitModel.importKitsFrom(fileUrl)
            snackbar.open(qsTr("Kits imported from file: ") + fileUrl)
        }
    }

    Dialogs.FileDialog {
        id: exportDialog
        title: qsTr("Choose where to store Kit definition")
        folder: shortcuts.home
        selectFolder: true
        onAccepted: {
            kitModel.exportKitsTo(fileUrl)
            snackbar.open(qsTr("Kits exported to: ") + fileUrl)
        }
    }

    KitConfigDialog {
        id: kitConfig
        onSelectDevice: {
            deviceSelection.role = role
            deviceSelection.kitID = kitConfig.kitID
            deviceSelection.height = kitConfig.height
            deviceSelection.open()
        }
        onSelectBelt: {
            beltSelection.kitID = kitConfig.kitID
            beltSelection.height = kitConfig.height
            beltSelection.open()
        }
    }

    DeviceSelectionDialog {
        id: deviceSelection
        onClosed: kitConfig.reopen()
    }

    BeltSelectionDialog {
        id: beltSelection
        onClosed: kitConfig.reopen()
    }
}
