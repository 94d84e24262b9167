import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Material 0.3
import Material.ListItems 0.1 as ListItem
import "../.."

// The VELOR main window until its screens arrive: the window-level values
// every page relies on, the shared scripts, dialogs and messages, and one
// overview page with the devices and measurements of the session.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    readonly property bool expertMode: String(helper.getSetting("ExpertMode")) === "true"
    property bool useCloud: String(helper.getSetting("CloudSync/Enabled")) !== "false"
    property bool useHTTPS: String(helper.getSetting("CloudSync/UseHTTPS")) !== "false"
    property string language: "en"
    readonly property real maxWidth: Units.dp(1000)
    readonly property real dynamicMargin: width > maxWidth ? (width - maxWidth) / 2 : 0
    property alias commonScripts: scripts
    property alias snackbar: snack

    title: helper.nameHostSoftware()
    visible: true
    width: Math.min(Units.dp(1200), Screen.width)
    height: Math.min(Units.dp(860), Screen.height)
    minimumWidth: Math.min(Units.dp(1000), Screen.width - 100)
    minimumHeight: Math.min(Units.dp(800), Screen.height - 100)

    Component.onCompleted: {
        Theme.primaryColor = "#424756"
        Theme.accentColor = "#4d784e"
        var stored = helper.getSetting("Gui/GuiLanguage")
        if (stored !== undefined && String(stored) !== "")
            language = String(stored)
    }

    FontLoader {
        id: iconFont
        source: "qrc:/qml/fonts/materialdesignicons-webfont.ttf"
    }

    Scripts { id: scripts }

    Snackbar { id: snack }

    VersionInfo { id: versionInfo }

    SoftwareUpdater { id: softwareUpdater }

    initialPage: Page {
        id: overview
        objectName: "overviewPage"
        title: helper.nameHostSoftware()
        actions: [
            Action {
                name: qsTr("Software update")
                iconName: "notification/system_update"
                onTriggered: softwareUpdater.open()
            },
            Action {
                name: qsTr("Version")
                iconName: "action/info_outline"
                onTriggered: versionInfo.open()
            }
        ]

        Flickable {
            anchors.fill: parent
            anchors.leftMargin: mainWindow.dynamicMargin
            anchors.rightMargin: mainWindow.dynamicMargin
            contentHeight: column.implicitHeight + Units.dp(32)
            clip: true

            ColumnLayout {
                id: column
                x: Units.dp(16)
                y: Units.dp(16)
                width: parent.width - Units.dp(32)
                spacing: Units.dp(16)

                Card {
                    Layout.fillWidth: true
                    implicitHeight: devicesColumn.implicitHeight + Units.dp(16)
                    ColumnLayout {
                        id: devicesColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(8) }
                        RowLayout {
                            FontIcon { name: "bluetooth"; size: Units.dp(24) }
                            Label { text: qsTr("Devices"); style: "title" }
                        }
                        ListItem.Subtitled {
                            Layout.fillWidth: true
                            text: qsTr("Online")
                            subText: devOnlineModel ? devOnlineModel.Count + " " + qsTr("devices") : ""
                        }
                        ListItem.Subtitled {
                            Layout.fillWidth: true
                            text: qsTr("Known")
                            subText: devModel ? devModel.Count + " " + qsTr("devices") : ""
                        }
                    }
                }

                Card {
                    Layout.fillWidth: true
                    implicitHeight: measurementsColumn.implicitHeight + Units.dp(16)
                    ColumnLayout {
                        id: measurementsColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(8) }
                        RowLayout {
                            Icon { name: "editor/multiline_chart"; size: Units.dp(24) }
                            Label { text: qsTr("Measurements"); style: "title" }
                        }
                        LabelSubtitled {
                            maintext: qsTr("Session")
                            subtitled: helper.getBasePath()
                        }
                        ListItem.Standard {
                            Layout.fillWidth: true
                            text: qsTr("Stored measurements") + ": "
                                  + (measurementsModel ? measurementsModel.Count : 0)
                        }
                    }
                }
            }
        }
    }
}
