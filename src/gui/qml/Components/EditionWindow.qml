import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem
import ".."
import "../Dialogs"

// The main window an edition builds on unless it brings its own: pages as tabs or in a
// drawer, the title bar with the edition's actions, and the window-level
// names the pages and shared dialogs use (mainWindow, expertMode,
// dynamicMargin, commonScripts, snackbar, dialogIO, dialogExplanation).
// An edition's main.qml sets its colours, pages and actions.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    // Set by the edition.
    property color primary: "#424756"
    property color accent: "#4d784e"
    // Page lists as [{ url, title }]; the expert list replaces the normal one in expert mode.
    property var pagesNormal: []
    property var pagesExpert: pagesNormal
    // Title-bar actions: synchronisation, the edition's own, profile, settings, version, updates.
    property bool showSyncAction: true
    // Offline only changes the icon, the action stays usable.
    property bool syncAlwaysEnabled: false
    property var editionActions: []
    property string profileActionName: qsTr("Profile")
    property bool showStandardActions: true
    property bool showUpdateActions: true
    readonly property var windowActions: {
        if (!showStandardActions)
            return editionActions
        var list = showSyncAction ? [syncAction] : []
        list = list.concat(editionActions).concat([profileAction, settingsAction])
        if (showUpdateActions)
            list = list.concat([versionAction, updatesAction])
        return list
    }
    property int maxActions: 4
    property int maxActionsWithDrawer: 3
    // The drawer replaces the tabs below this width, or on mobile devices when drawerOnMobile.
    property real drawerBelowWidth: Units.dp(500)
    property bool drawerOnMobile: false
    property string bannerSource: ""
    property bool showLogo: true
    property bool showSplash: true
    property bool showWelcome: true
    property bool welcomeOnMobile: true
    property bool linkMessagesToSnackbar: true
    property bool showTabsWithOnePage: true
    // Shown across the whole window while there are no pages.
    property string fillPage: ""
    // Upload and processing progress in the I/O dialog (the run-style editions).
    property bool showTransferProgress: true
    // Link messages go to the snackbar (and to the log when logLinkMessages).
    property bool logLinkMessages: false
    // Reloads of the stored objects at start, in this order.
    property var reloadAtStart: [measurementController, devManager, kitModel]

    property bool expertMode: false
    property bool useCloud: true
    property bool useHTTPS: true
    property string language: "en"
    property var basicComponents: []
    property var sectionTitles: []
    property string selectedComponent: basicComponents.length > 0 ? basicComponents[0] : ""
    property real maxWidth: Units.dp(1000)
    readonly property real dynamicMargin: width > maxWidth ? (width - maxWidth) / 2 : 0
    property Component plotterWindowComponent: null
    property alias commonScripts: scripts
    property alias snackbar: snack
    property alias dialogIO: ioDialog
    property alias dialogExplanation: explanation
    property alias settingsDialog: settings
    property alias sessionChooser: sessions
    property alias versionInfo: version
    property alias softwareUpdater: updater
    property alias syncDialog: sync
    readonly property bool narrow: drawerOnMobile ? Device.isMobile : width < drawerBelowWidth
    property var splashScreen: null
    property var virtualKeyboard: null
    default property alias windowContent: extra.data

    title: helper.nameHostSoftware()
    visible: true
    width: Math.min(Units.dp(1200), Screen.width)
    height: Math.min(Units.dp(860), Screen.height)
    minimumWidth: Math.min(Units.dp(1000), Screen.width - 100)
    minimumHeight: Math.min(Units.dp(800), Screen.height - 100)

    function buildPages() {
        var pages = expertMode ? pagesExpert : pagesNormal
        var urls = [], titles = []
        for (var i = 0; i < pages.length; ++i) {
            urls.push(pages[i].url)
            titles.push(pages[i].title)
        }
        basicComponents = urls
        sectionTitles = titles
        if (urls.indexOf(selectedComponent) < 0)
            selectedComponent = urls.length > 0 ? urls[0] : ""
    }

    function showLinkMessage(text, progress) {
        if (logLinkMessages)
            console.log("Info from notificationHub: " + text + " " + progress)
        if (linkMessagesToSnackbar)
            snack.open(text)
    }

    function showIOProgress(text, progress) {
        // The synchronisation dialog shows its run's progress itself.
        if (sync.visible)
            return
        // Work done in the background (data loaded for processing or a plot) that showed no start
        // has nothing to report: the dialog would come up with the title of an earlier task.
        if (progress === 1 && !ioDialog.visible)
            return
        if (progress === 1 || progress === -1) {
            ioDialog.finishedLabelText = progress === 1 ? qsTr("Finished") : qsTr("Error: ") + text
            ioDialog.taskProgressLabel = text
            if (!ioDialog.visible)
                ioDialog.open()
            ioDialog.timedClose(progress === 1 ? 1000 : 3000)
            return
        }
        ioDialog.title = text
        if (!ioDialog.visible)
            ioDialog.open()
    }

    // -2 failed, -1 incomplete, 1 done, else the fraction with the speed (kB/s).
    function showUploadProgress(text, progress, speed) {
        if (!ioDialog.visible)
            ioDialog.open()
        if (progress === -2) {
            ioDialog.finishedLabelText = qsTr("Failed.")
            ioDialog.taskProgressContent = text
            ioDialog.timedClose(2000)
            ioDialog.taskProgressValue.text = "0%"
            ioDialog.taskProgressCircle.value = 0
        } else if (progress === -1) {
            // The upload has ended: the title must not go on saying it is in progress.
            ioDialog.title = qsTr("Upload Incomplete")
            ioDialog.finishedLabelText = qsTr("Upload incomplete from: ") + "\n" + text
            ioDialog.loadFinishedStateGUI("!")
        } else if (progress === 1) {
            // A dialog still open from an earlier, incomplete upload must not repeat its report.
            ioDialog.title = qsTr("Upload Finished")
            ioDialog.finishedLabelText = qsTr("Finished")
            ioDialog.timedClose(2000)
        } else {
            ioDialog.title = text
            ioDialog.taskProgressContent = qsTr("Speed: ")
                    + commonScripts.toFormattedKilobytesString(isFinite(speed) && speed > 0 ? speed : 0)
            ioDialog.taskProgressValue.text = Math.floor(progress * 100) + "%"
            ioDialog.taskProgressCircle.indeterminate = false
            ioDialog.taskProgressCircle.value = progress * 100
        }
    }

    function showProcessProgress(text, progress) {
        console.log("progress process: + " + progress)
        if (progress === 1) {
            ioDialog.timedClose(2000)
            return
        }
        ioDialog.title = text
    }

    onClosing: if (splashScreen) splashScreen.close()

    Component.onCompleted: {
        Theme.primaryColor = primary
        Theme.accentColor = accent
        if (showSplash)
            splashScreen = scripts.createSplashScreen(mainWindow)
        virtualKeyboard = scripts.createVirtualKeyboard(mainWindow)
        notificationHub.progressConnection.connect(showLinkMessage)
        if (showWelcome && isFirstStart && (welcomeOnMobile || !Device.isMobile))
            firstStart.open()
        else
            notificationHub.progressIO.connect(showIOProgress)
        if (showTransferProgress) {
            notificationHub.progressUpload.connect(showUploadProgress)
            notificationHub.progressProcess.connect(showProcessProgress)
        }
        expertMode = String(helper.getSetting("ExpertMode")) === "true"
        useCloud = String(helper.getSetting("CloudSync/Enabled")) !== "false"
        useHTTPS = String(helper.getSetting("CloudSync/UseHTTPS")) !== "false"
        var stored = helper.getSetting("Gui/GuiLanguage")
        if (stored !== undefined && String(stored) !== "")
            language = String(stored)
        for (var i = 0; i < reloadAtStart.length; ++i)
            reloadAtStart[i].reloadStorables()
        buildPages()
        var scaling = Number(helper.getSetting("Gui/GuiScalingFactor"))
        if (scaling > 0)
            Units.setMultiplier(scaling * scripts.getDeviceDpiMul())
    }

    onExpertModeChanged: buildPages()

    FontLoader {
        source: "qrc:/qml/fonts/materialdesignicons-webfont.ttf"
    }

    Scripts { id: scripts }

    property Action syncAction: Action {
        objectName: "syncAction"
        name: qsTr("Synchronization")
        iconName: cloudSync.online ? "file/cloud_queue" : "file/cloud_off"
        visible: mainWindow.useCloud
        enabled: mainWindow.syncAlwaysEnabled || cloudSync.online
        onTriggered: sync.open()
    }
    property Action profileAction: Action {
        objectName: "profileAction"
        name: mainWindow.profileActionName
        iconName: "account/settings"
        onTriggered: sessions.open()
    }
    property Action settingsAction: Action {
        objectName: "settingsAction"
        name: qsTr("Settings")
        iconName: "action/settings"
        onTriggered: settings.open()
    }
    property Action versionAction: Action {
        objectName: "versionAction"
        name: qsTr("Version Info")
        iconName: "action/info_outline"
        onTriggered: version.open()
    }
    property Action updatesAction: Action {
        objectName: "updatesAction"
        name: qsTr("Updates")
        iconName: "notification/system_update"
        onTriggered: updater.open()
    }

    Snackbar { id: snack; objectName: "snackbar" }

    VersionInfo { id: version }

    SoftwareUpdater { id: updater }

    DialogActiveTask {
        id: ioDialog
        objectName: "dialogIO"
        showActions: false
    }

    DialogFunctionExplanation { id: explanation; objectName: "dialogExplanation" }

    DialogExportReport { objectName: "exportReportDialog" }

    ErrorDialog {}

    NavigationDrawer {
        id: drawer
        objectName: "navigationDrawer"
        enabled: mainWindow.narrow
        ListView {
            anchors.fill: parent
            model: mainWindow.sectionTitles
            delegate: ListItem.Standard {
                width: parent ? parent.width : 0
                text: modelData
                objectName: "drawerEntry" + index
                onClicked: {
                    mainWindow.selectedComponent = mainWindow.basicComponents[index]
                    drawer.close()
                }
            }
        }
    }

    initialPage: Page {
        id: mainPage
        objectName: "mainPage"
        title: helper.nameHostSoftware()
        actionBar.maxActionCount: mainWindow.narrow ? mainWindow.maxActionsWithDrawer : mainWindow.maxActions
        actions: mainWindow.windowActions

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Units.dp(4)
                spacing: Units.dp(8)
                Image {
                    visible: mainWindow.bannerSource !== "" || mainWindow.showLogo
                    source: mainWindow.bannerSource !== "" ? mainWindow.bannerSource
                                                           : mainWindow.showLogo ? "qrc:/qml/images/imagelogo_100.png" : ""
                    Layout.preferredWidth: mainWindow.bannerSource !== "" ? Units.dp(90) : Units.dp(30)
                    Layout.preferredHeight: Units.dp(30)
                    fillMode: Image.PreserveAspectFit
                }
                Label {
                    text: helper.nameHostSoftware()
                    style: "headline"
                    color: Theme.primaryColor
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "drawerButton"
                    visible: mainWindow.narrow && mainWindow.basicComponents.length > 0
                    iconName: "navigation/menu"
                    onClicked: drawer.open()
                }
            }

            Controls.TabBar {
                id: tabBar
                objectName: "tabBar"
                visible: !mainWindow.narrow && (mainWindow.showTabsWithOnePage || mainWindow.basicComponents.length > 1)
                Layout.fillWidth: true
                Repeater {
                    model: mainWindow.sectionTitles
                    Controls.TabButton {
                        objectName: "tab" + index
                        text: modelData
                    }
                }
            }

            PageArea {
                objectName: "fillPageArea"
                visible: mainWindow.basicComponents.length === 0 && mainWindow.fillPage !== ""
                source: visible ? mainWindow.fillPage : ""
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            StackLayout {
                id: pages
                objectName: "pages"
                visible: mainWindow.basicComponents.length > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: mainWindow.narrow ? mainWindow.basicComponents.indexOf(mainWindow.selectedComponent)
                                                : tabBar.currentIndex
                Repeater {
                    model: mainWindow.basicComponents
                    PageArea {
                        objectName: "pageArea" + index
                        source: modelData
                    }
                }
            }
        }
    }

    Item { id: extra }

    DialogSettings { id: settings; objectName: "settingsDialog" }

    DialogSynchronization { id: sync }

    SessionChooser { id: sessions }

    FirstStart {
        id: firstStart
        onClosed: notificationHub.progressIO.connect(mainWindow.showIOProgress)
    }
}
