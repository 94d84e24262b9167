import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Layouts 1.15
import QtQuick.Controls 2.15 as Controls
import Material 0.3
import VelorKitAttributeEnum 1.0

// The visualisation window of one processed kit: the dashboard of its days
// and the detailed time plot of its processed tracks.
Window {
    id: visWindow

    property var measurementObj: null
    property string selectedKitID: ""
    property string deviceSerial: ""
    property var plotterControllers: []
    property alias explanation: explanationDialog

    title: helper.nameHostSoftware() + " " + qsTr("Visualization")
    // Never larger than the screen it opens on (a laptop's is 768 pixels high), and on it.
    width: Math.min(Units.dp(1200), Screen.desktopAvailableWidth)
    height: Math.min(Units.dp(860), Screen.desktopAvailableHeight)
    x: Screen.virtualX + Math.max(0, (Screen.desktopAvailableWidth - width) / 2)
    y: Screen.virtualY + Math.max(0, (Screen.desktopAvailableHeight - height) / 2)
    minimumWidth: Math.min(width, typeof mainWindow !== "undefined" && mainWindow ? mainWindow.minimumWidth : Units.dp(800))
    minimumHeight: Math.min(height, typeof mainWindow !== "undefined" && mainWindow ? mainWindow.minimumHeight : Units.dp(600))
    color: Theme.backgroundColor

    onSelectedKitIDChanged: {
        if (selectedKitID !== "")
            deviceSerial = kitInMeasurementModel.getKitAttributeQML(selectedKitID, VelorKitAttribute.ATTR_HIP_SERIAL)
    }

    function registerPlotterController(controller) {
        if (!measurementObj)
            return
        if (plotterControllers.indexOf(controller) < 0)
            plotterControllers.push(controller)
        var kitName = kitInMeasurementModel.getKitAttributeQML(selectedKitID, VelorKitAttribute.ATTR_KIT_NAME)
        for (var i = 0; i < plotterControllers.length; ++i) {
            plotterControllers[i].selectedKitID = selectedKitID
            plotterControllers[i].sidebarKitName.kitName = kitName
            // Only a new measurement: setting it again would reset the window of a controller set up already.
            if (plotterControllers[i].measurementObj !== measurementObj)
                plotterControllers[i].measurementObj = measurementObj
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Units.dp(56)
            color: Theme.primaryColor
            Row {
                anchors { left: parent.left; leftMargin: Units.dp(12); verticalCenter: parent.verticalCenter }
                spacing: Units.dp(12)
                Image {
                    source: "qrc:/qml/images/imagelogo_100.png"
                    height: Units.dp(36)
                    fillMode: Image.PreserveAspectFit
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: visWindow.title
                    color: "white"
                    style: "title"
                }
            }
        }

        Controls.TabBar {
            id: tabs
            objectName: "visualisationTabs"
            Layout.fillWidth: true
            onCurrentIndexChanged: if (currentIndex === 1) detailLoader.active = true
            Controls.TabButton { text: qsTr("Dashboard") }
            Controls.TabButton { objectName: "detailTabButton"; text: qsTr("Detailed Data") }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            Dashboard { id: dashboard }
            // Made when first shown, in the background: the window opens without waiting for
            // the detailed plot, and a user who only looks at the dashboard never loads its tracks.
            Loader {
                id: detailLoader
                active: false
                asynchronous: true
                sourceComponent: Component { DetailDataPlot {} }
            }
        }
    }

    Dialog {
        id: explanationDialog
        positiveButtonText: qsTr("OK")
        negativeButtonText: ""
    }
}
