import QtQuick 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import Material 0.3

// "Profile": cloud credentials and the session (storage folder) in use.
Dialog {
    id: dialog
    objectName: "sessionChooser"

    property var sessionsPaths: []
    property var sessionsModel: []
    property int selectedSession: -1
    property int activeSession: 0
    property bool passwordStored: false

    title: qsTr("Profile")
    width: Math.max(Units.dp(400), implicitWidth)

    function localPath(url) {
        var text = String(url)
        return text.indexOf("file://") === 0 ? decodeURIComponent(text.substring(7)) : text
    }
    function parentFolder(url) {
        var path = localPath(url)
        return path.substring(0, path.lastIndexOf("/"))
    }
    function displayName(url, index) {
        var text = String(url)
        var cut = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"))
        return text.substring(cut + 1) + (index === 0 ? " " + qsTr("(default)") : "")
    }
    function rebuildModel() {
        var names = []
        for (var i = 0; i < sessionsPaths.length; ++i)
            names.push(displayName(sessionsPaths[i], i))
        sessionsModel = names
    }
    function load() {
        sessionsPaths = helper.getSessionSetting()
        rebuildModel()
        activeSession = parseInt(helper.getSetting("selectedSession"))
        selectedSession = activeSession
        passwordStored = String(helper.getSetting("CloudSync/Password", true)) !== ""
        userField.text = String(helper.getSetting("CloudSync/User"))
        // A stored password is never shown; the field only takes a new one.
        passwordField.text = ""
    }

    onAboutToShow: load()

    onAccepted: {
        if (selectedSession !== parseInt(helper.getSetting("selectedSession"))) {
            helper.setSetting("selectedSession", selectedSession)
            helper.assureAllDirectoriesExist()
            measurementController.reloadStorables()
            devManager.reloadStorables()
            hrBeltModel.reloadStorables()
            kitModel.reloadStorables()
        }
        helper.setSetting("CloudSync/User", userField.text)
        if (passwordField.text !== "")
            helper.setSetting("CloudSync/Password", passwordField.text, true)
        cloudSync.checkStart()
    }

    Label { text: qsTr("Credentials"); color: Theme.accentColor; style: "body2" }
    TextField {
        id: userField
        objectName: "userField"
        width: parent.width
        placeholderText: qsTr("User name")
        floatingLabel: true
    }
    TextField {
        id: passwordField
        objectName: "passwordField"
        width: parent.width
        placeholderText: dialog.passwordStored ? qsTr("Password (stored, type to replace)") : qsTr("Password")
        floatingLabel: true
        echoMode: TextInput.Password
    }
    Label { text: qsTr("Session"); color: Theme.accentColor; style: "body2" }
    RowLayout {
        width: parent.width
        MenuField {
            id: sessionMenu
            objectName: "sessionMenu"
            Layout.fillWidth: true
            model: dialog.sessionsModel
            selectedIndex: dialog.selectedSession >= 0 && dialog.selectedSession < dialog.sessionsModel.length
                           ? dialog.selectedSession : 0
            onItemSelected: dialog.selectedSession = index
        }
        IconButton {
            objectName: "deleteSessionButton"
            iconName: "content/delete_sweep"
            // The default session and the one in use stay.
            enabled: dialog.selectedSession > 0 && dialog.selectedSession !== dialog.activeSession
            onClicked: deleteDialog.open()
        }
    }
    Label { text: qsTr("Storage location"); color: Theme.accentColor; style: "body2" }
    Label {
        objectName: "storageLocation"
        width: parent.width
        wrapMode: Text.WrapAnywhere
        text: dialog.selectedSession >= 0 && dialog.selectedSession < dialog.sessionsPaths.length
              ? dialog.parentFolder(dialog.sessionsPaths[dialog.selectedSession]) : ""
    }
    Button {
        objectName: "createSessionButton"
        text: qsTr("Create Session")
        onClicked: {
            dialog.close()
            createDialog.open()
        }
    }

    Dialog {
        id: createDialog
        objectName: "createSessionDialog"
        title: qsTr("Create Session")
        positiveButtonText: qsTr("Create")
        positiveButton.enabled: nameField.acceptableInput
        property string parentUrl: String(helper.getSetting("lastSessionPath"))
        onAboutToShow: nameField.text = ""
        onClosed: dialog.open()
        onAccepted: {
            var entry = parentUrl + "/" + nameField.text
            if (dialog.sessionsPaths.indexOf(entry) >= 0) {
                console.log("Session " + entry + " already existing")
                return
            }
            if (!helper.assureDirectoryExists(dialog.localPath(entry))) {
                console.log("Could not create folder " + entry)
                return
            }
            var paths = dialog.sessionsPaths.slice()
            paths.push(entry)
            helper.setSessionSetting(paths)
            console.log("Created Session: " + entry)
            // Reopened by onClosed, which reloads the list; select the new one after.
            Qt.callLater(function () {
                dialog.selectedSession = dialog.sessionsPaths.indexOf(entry)
            })
        }

        Label { text: qsTr("Session name:") }
        TextField {
            id: nameField
            objectName: "sessionNameField"
            width: parent.width
            placeholderText: qsTr("New session name")
            validator: RegularExpressionValidator { regularExpression: /[a-zA-Z0-9_\-]{1,20}/ }
        }
        Label { text: qsTr("Storage location"); color: Theme.accentColor }
        RowLayout {
            width: parent.width
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WrapAnywhere
                text: dialog.localPath(createDialog.parentUrl)
            }
            IconButton { iconName: "content/add"; onClicked: folderDialog.open() }
        }
    }

    Dialogs.FileDialog {
        id: folderDialog
        title: qsTr("Choose session folder")
        selectFolder: true
        selectMultiple: false
        onAccepted: {
            var url = String(fileUrl)
            if (/[a-zA-Z0-9_\-\\\/\:]{1,100}/.test(url)) {
                createDialog.parentUrl = url
                helper.setSetting("lastSessionPath", url)
            } else {
                console.log("nope. choose another folder")
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteSessionDialog"
        title: qsTr("Delete Session")
        text: qsTr("Are you sure to delete the following session?")
        onClosed: deleteData.checked = false
        // The list and the selection are stored together, so the index of
        // the session in use keeps pointing at the same folder.
        onAccepted: {
            var removed = dialog.sessionsPaths[dialog.selectedSession]
            var active = dialog.sessionsPaths[dialog.activeSession]
            var paths = []
            for (var i = 0; i < dialog.sessionsPaths.length; ++i)
                if (dialog.sessionsPaths[i] !== removed)
                    paths.push(dialog.sessionsPaths[i])
            var activeIndex = Math.max(0, paths.indexOf(active))
            helper.setSessionSetting(paths)
            helper.setSetting("selectedSession", activeIndex)
            if (deleteData.checked)
                helper.deleteSession(dialog.localPath(removed))
            dialog.sessionsPaths = paths
            dialog.rebuildModel()
            dialog.activeSession = activeIndex
            dialog.selectedSession = activeIndex
        }
        Label {
            text: dialog.selectedSession >= 0 ? dialog.sessionsModel[dialog.selectedSession] || "" : ""
            color: Theme.accentColor
        }
        // The question wraps beside its box: it may be longer than the dialog is wide (other languages).
        Item {
            width: parent.width
            height: Math.max(deleteData.height, deleteText.implicitHeight)
            CheckBox { id: deleteData; objectName: "deleteDataBox"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                id: deleteText
                anchors { left: deleteData.right; right: parent.right; verticalCenter: parent.verticalCenter }
                wrapMode: Text.Wrap
                text: qsTr("Delete all session data? This can not be undone!")
                MouseArea { anchors.fill: parent; onClicked: deleteData.toggle() }
            }
        }
    }
}
