import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import Material 0.3

// "Players": the player kits with import and export of kit definitions and
// the player configuration.
Item {
    id: page
    objectName: "playersPage"

    readonly property bool canCreateKits: typeof kitModel.createKitQML === "function"

    Card {
        anchors.fill: parent
        anchors.leftMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.rightMargin: mainWindow.dynamicMargin + Units.dp(8)
        anchors.topMargin: Units.dp(8)

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Units.dp(8)
            RowLayout {
                Label { text: qsTr("Players"); style: "title"; Layout.fillWidth: true }
                Button { objectName: "importKitsButton"; text: qsTr("Import"); onClicked: importDialog.open() }
                Button { objectName: "exportKitsButton"; text: qsTr("Export"); onClicked: exportDialog.open() }
            }
            PlayersList {
                Layout.fillWidth: true
                Layout.fillHeight: true
                editable: true
                onEdit: playerConfig.openForKit(kitID)
            }
        }

        ActionButton {
            objectName: "newPlayerButton"
            anchors { right: parent.right; bottom: parent.bottom; margins: Units.dp(16) }
            iconName: "content/add"
            onClicked: {
                if (page.canCreateKits)
                    playerConfig.openForKit(kitModel.createKitQML("", "", "", "", "", ""))
                else
                    snackbar.open(qsTr("Players cannot be created in this build."))
            }
        }
    }

    PlayerConfigDialog {
        id: playerConfig
        onSelectShin: shinSelection.openFor(side)
    }

    ShinSensorSelectionDialog {
        id: shinSelection
        onDone: playerConfig.assignShin(side, serial)
    }

    Dialogs.FileDialog {
        id: importDialog
        title: qsTr("Choose Kit definition file")
        folder: shortcuts.home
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
}
