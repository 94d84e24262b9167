import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem
import "../.."
import "../../Components"
import "../../Dialogs"

// The VELOR main window: the pages of the edition (tabs, or a drawer when the
// window is narrow), the title-bar actions, and the dialogs and messages that
// every page shares by name.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    property bool expertMode: false
    property bool useCloud: true
    property bool useHTTPS: true
    property string language: "en"
    property var basicComponents: []
    property var sectionTitles: []
    property string selectedComponent: basicComponents.length > 0 ? basicComponents[0] : ""
    readonly property real maxWidth: Units.dp(1000)
    readonly property real dynamicMargin: width > maxWidth ? (width - maxWidth) / 2 : 0
    property Component plotterWindowComponent: null
    // Compiled in the background at start and kept, so opening a measurement only makes the page.
    property Component measurementDetailsComponent: null
    property alias commonScripts: scripts
    property alias snackbar: snack
    property alias dialogIO: ioDialog
    property alias dialogExplanation: explanation
    readonly property bool narrow: width < Units.dp(500)
    property var splashScreen: null
    property var virtualKeyboard: null
    // Dialogs the window's first picture does not show are made when first opened.
    property var versionInfo: null
    property var softwareUpdater: null
    property var settingsDialog: null
    property var syncDialog: null
    property var sessionChooser: null
    property var firstStart: null

    title: helper.nameHostSoftware()
    visible: true
    width: Math.min(Units.dp(1200), Screen.width)
    height: Math.min(Units.dp(860), Screen.height)
    minimumWidth: Math.min(Units.dp(1000), Screen.width - 100)
    minimumHeight: Math.min(Units.dp(800), Screen.height - 100)

    readonly property var pagesAlways: [
        { url: "qrc:/qml/Screens/VELOR/Measurements.qml", title: qsTr("Measurements") },
        { url: "qrc:/qml/Screens/VELOR/KitsTab.qml", title: qsTr("Kits") },
        { url: "qrc:/qml/Screens/VELOR/HeartRateBelts.qml", title: qsTr("Heart Rate Belts") }
    ]
    readonly property var pagesExpert: [
        { url: "qrc:/qml/Components/DevicesListModifyable.qml", title: qsTr("Devices") },
        { url: "qrc:/qml/Screens/zProbe/Tests.qml", title: qsTr("Tests") }
    ]

    // The page addresses and titles: three pages, five in expert mode.
    function buildPages() {
        var pages = expertMode ? pagesAlways.concat(pagesExpert) : pagesAlways
        var urls = [], titles = []
        for (var i = 0; i < pages.length; ++i) {
            urls.push(pages[i].url)
            titles.push(pages[i].title)
        }
        basicComponents = urls
        sectionTitles = titles
    }

    function showLinkMessage(text, progress) {
        snack.open(text)
    }

    // Progress 1 finishes the task; the link-lost marker -1 finishes it with the
    // text as error, so the modal dialog never stays up without an end.
    function showIOProgress(text, progress) {
        // The synchronisation dialog shows its run's progress itself.
        if (syncDialog && syncDialog.visible)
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

    // The dialog of `component`, made on first use; `existing` when it was made before.
    function dialog(existing, component) {
        return existing ? existing : component.createObject(mainWindow)
    }

    // A splash still shown would keep the application alive after this window.
    onClosing: if (splashScreen) splashScreen.close()

    Component.onCompleted: {
        Theme.primaryColor = "#424756"
        Theme.accentColor = "#4d784e"
        virtualKeyboard = scripts.createVirtualKeyboard(mainWindow)
        notificationHub.progressConnection.connect(showLinkMessage)
        if (isFirstStart) {
            firstStart = dialog(firstStart, firstStartComponent)
            firstStart.open()
        } else
            notificationHub.progressIO.connect(showIOProgress)
        expertMode = String(helper.getSetting("ExpertMode")) === "true"
        useCloud = String(helper.getSetting("CloudSync/Enabled")) !== "false"
        useHTTPS = String(helper.getSetting("CloudSync/UseHTTPS")) !== "false"
        var stored = helper.getSetting("Gui/GuiLanguage")
        if (stored !== undefined && String(stored) !== "")
            language = String(stored)
        // Belts first: kits name their belt and add a record when it is missing.
        hrBeltModel.reloadStorables()
        measurementController.reloadStorables()
        devManager.reloadStorables()
        kitModel.reloadStorables()
        buildPages()
        var scaling = Number(helper.getSetting("Gui/GuiScalingFactor"))
        if (scaling > 0)
            Units.setMultiplier(scaling * scripts.getDeviceDpiMul())
        // Compiled in the background: the window's first picture does not wait for the plots.
        var plotter = Qt.createComponent("PlotterWindow.qml", Component.Asynchronous)
        var plotterStatus = function () {
            if (plotter.status === Component.Ready)
                plotterWindowComponent = plotter
            else if (plotter.status === Component.Error)
                console.log("Error:", plotter.errorString())
        }
        if (plotter.status === Component.Loading)
            plotter.statusChanged.connect(plotterStatus)
        else
            plotterStatus()
        measurementDetailsComponent = Qt.createComponent("MeasurementDetails.qml", Component.Asynchronous)
    }

    // Called once the window's first frame is on the screen: the splash is a window of its own,
    // and rendering it first would delay the main window's first frame on a single processor.
    function afterFirstFrame() {
        if (splashScreen === null)
            splashScreen = scripts.createSplashScreen(mainWindow)
    }

    FontLoader {
        id: iconFont
        source: "qrc:/qml/fonts/materialdesignicons-webfont.ttf"
    }

    Scripts { id: scripts }

    Snackbar { id: snack; objectName: "snackbar" }

    // The imported sample measurement brings its kit into the kit list.
    Connections {
        target: measurementController
        function onExtractedSampleData() { kitModel.reloadStorables() }
    }

    Component { id: versionInfoComponent; VersionInfo {} }

    Component { id: softwareUpdaterComponent; SoftwareUpdater {} }

    DialogActiveTask {
        id: ioDialog
        objectName: "dialogIO"
        showActions: false
    }

    DialogFunctionExplanation { id: explanation; objectName: "dialogExplanation" }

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
        actionBar.maxActionCount: mainWindow.narrow ? 1 : 5
        actions: [
            Action {
                name: qsTr("Synchronization")
                objectName: "syncAction"
                iconName: cloudSync.online ? "file/cloud_queue" : "file/cloud_off"
                visible: mainWindow.useCloud
                enabled: cloudSync.online
                onTriggered: (syncDialog = dialog(syncDialog, syncDialogComponent)).open()
            },
            Action {
                name: qsTr("Profile")
                objectName: "profileAction"
                iconName: "account/settings"
                onTriggered: (sessionChooser = dialog(sessionChooser, sessionChooserComponent)).open()
            },
            Action {
                name: qsTr("Settings")
                objectName: "settingsAction"
                iconName: "action/settings"
                onTriggered: (settingsDialog = dialog(settingsDialog, settingsDialogComponent)).open()
            },
            Action {
                name: qsTr("Version Info")
                iconName: "action/info_outline"
                onTriggered: (versionInfo = dialog(versionInfo, versionInfoComponent)).open()
            },
            Action {
                name: qsTr("Updates")
                iconName: "notification/system_update"
                onTriggered: (softwareUpdater = dialog(softwareUpdater, softwareUpdaterComponent)).open()
            }
        ]

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Units.dp(4)
                spacing: Units.dp(8)
                Image {
                    source: "qrc:/qml/images/imagelogo_100.png"
                    Layout.preferredWidth: Units.dp(30)
                    Layout.preferredHeight: Units.dp(30)
                    sourceSize.width: Units.dp(30)
                }
                Label {
                    text: helper.nameHostSoftware()
                    style: "headline"
                    color: Theme.primaryColor
                }
                IconButton {
                    visible: mainWindow.narrow
                    iconName: "navigation/menu"
                    onClicked: drawer.open()
                }
            }

            Controls.TabBar {
                id: tabBar
                objectName: "tabBar"
                visible: !mainWindow.narrow
                Layout.fillWidth: true
                Repeater {
                    model: mainWindow.sectionTitles
                    Controls.TabButton {
                        objectName: "tab" + index
                        text: modelData
                    }
                }
            }

            StackLayout {
                id: pages
                objectName: "pages"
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

    Component { id: settingsDialogComponent; DialogSettings {} }

    Component { id: syncDialogComponent; DialogSynchronization {} }

    Component { id: sessionChooserComponent; SessionChooser {} }

    Component {
        id: firstStartComponent
        FirstStart {
            // I/O progress is shown only once the welcome dialog is gone.
            onClosed: notificationHub.progressIO.connect(mainWindow.showIOProgress)
        }
    }
}
