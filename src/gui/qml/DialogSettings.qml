import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// General settings and the edition's own block.
Dialog {
    id: dialog
    objectName: "settingsDialog"

    property var editionBlock: null

    title: helper.nameHostSoftware() + " " + qsTr("Settings")
    // Wide enough for a caption beside its menu; never wider than the window.
    width: Math.min(Units.dp(600), parent ? parent.width - Units.dp(32) : Units.dp(600))
    negativeButton.visible: false
    positiveButtonText: qsTr("Close")

    function applyScale(percent) {
        Units.setMultiplier(percent * commonScripts.getDeviceDpiMul() / 100)
    }

    Component.onCompleted: {
        var component = Qt.createComponent("Screens/" + helper.getAppCodeName() + "/AppSettings.qml")
        if (component.status === Component.Ready) {
            editionBlock = component.createObject(editionHolder, { width: Qt.binding(function () { return editionHolder.width }) })
            // An edition block with controls of its own puts them in the column of the general ones.
            if (editionBlock.controlsX !== undefined)
                editionBlock.controlsX = Qt.binding(function () { return splash.x })
            editionBlock.loadGUI()
        }
    }

    onAboutToShow: {
        scale.value = Number(helper.getSetting("Gui/GuiScalingFactor")) * 100
        splash.checked = String(helper.getSetting("Gui/GuiShowSplashScreen")) !== "false"
        welcome.checked = String(helper.getSetting("Gui/GuiShowWelcomeScreen")) !== "false"
        languageMenu.selectedIndex = mainWindow.language === "ge" ? 1 : 0
        formatMenu.selectedIndex = String(helper.getSetting("dateFormat")) === "dd.MM.yy" ? 0 : 1
        cloud.checked = mainWindow.useCloud
        https.checked = mainWindow.useHTTPS
    }

    onAccepted: {
        helper.setSetting("Gui/GuiScalingFactor", scale.value / 100)
        helper.setSetting("Gui/GuiShowSplashScreen", splash.checked ? "true" : "false")
        helper.setSetting("Gui/GuiShowWelcomeScreen", welcome.checked ? "true" : "false")
        helper.setSetting("CloudSync/Enabled", cloud.checked ? "true" : "false")
        helper.setSetting("CloudSync/UseHTTPS", https.checked ? "true" : "false")
        applyScale(scale.value)
        cloudSync.setEnabled(mainWindow.useCloud)
    }

    Label { text: qsTr("General Settings"); color: Theme.accentColor; style: "body2" }
    GridLayout {
        width: parent.width
        columns: 2
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Language"); subtitled: qsTr("Applied on next application start") }
        MenuField {
            id: languageMenu
            model: ["English", "Deutsch"]
            onItemSelected: {
                mainWindow.language = index === 1 ? "ge" : "en"
                helper.setSetting("Gui/GuiLanguage", mainWindow.language)
            }
        }
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Date and time format"); subtitled: qsTr("Applied on next application start") }
        MenuField {
            id: formatMenu
            objectName: "dateFormatMenu"
            model: ["31.12.17 15:30:01", "17/12/31 03:30:01 PM"]
            onItemSelected: {
                helper.setSetting("dateFormat", index === 0 ? "dd.MM.yy" : "yy/MM/dd")
                helper.setSetting("timeFormat", index === 0 ? "hh:mm:ss" : "hh:mm:ss AP")
            }
        }
        LabelSubtitled { visible: !Device.isMobile; Layout.fillWidth: true; maintext: qsTr("Show Splash Screen"); subtitled: qsTr("Applied on next application start") }
        Switch { id: splash; visible: !Device.isMobile }
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Show Welcome Screen"); subtitled: qsTr("Applied on next application start") }
        Switch { id: welcome }
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Enable Cloud Storage"); subtitled: qsTr("Use Korvan Cloud to mirror application data") }
        Switch { id: cloud; onClicked: mainWindow.useCloud = checked }
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Use Secure Connection"); subtitled: qsTr("HTTPS connection for Korvan Cloud ") }
        Switch { id: https; enabled: cloud.checked; onClicked: mainWindow.useHTTPS = checked }
        LabelSubtitled { Layout.fillWidth: true; maintext: qsTr("Interface Scaling"); subtitled: qsTr("Overall size of program elements") }
        RowLayout {
            Slider {
                id: scale
                objectName: "scaleSlider"
                minimumValue: 60
                maximumValue: 140
                stepSize: 10
                snapMode: Controls.Slider.SnapAlways
                tickmarksEnabled: true
                numericValueLabel: true
                knobLabel: value + "%"
            }
            Label { objectName: "scaleValue"; text: scale.value + "%" }
            Button { text: qsTr("Apply"); onClicked: dialog.applyScale(scale.value) }
        }
    }
    Item {
        id: editionHolder
        width: parent.width
        height: childrenRect.height
    }
}
