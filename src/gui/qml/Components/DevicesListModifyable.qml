import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3
import ".."
import "../Dialogs"

// The device list: online and offline sections of the device records.
Item {
    id: page
    objectName: "devicesList"

    property bool isEmbedded: false
    property bool kitInMeasurement: false
    property bool showOnlineDevices: true
    property bool showOfflineDevices: true
    property bool onlineExpandable: true
    property bool offlineExpandable: true
    property string onlineCaption: qsTr("Online Devices")
    property string offlineCaption: qsTr("Offline Devices")
    property var onlineDevicesModel: devOnlineModel
    signal openPlotter(string device, bool liveMode)

    // The lists hold their rows only while shown: a hidden page is made in the background, its rows
    // too, and devices going online or offline at start-up would remove rows whose making the view
    // then has to cancel.
    readonly property bool listsShown: visible

    readonly property real sideMargin: isEmbedded || typeof mainWindow === "undefined" ? 0 : mainWindow.dynamicMargin
    implicitHeight: column.implicitHeight
    height: implicitHeight

    ColumnLayout {
        id: column
        x: page.sideMargin + Units.dp(8)
        width: page.width - 2 * x
        spacing: Units.dp(10)

        MenuCollapser {
            visible: page.showOnlineDevices
            Layout.fillWidth: true
            Layout.preferredHeight: forcedHeight
            title: page.onlineCaption
            showHeader: page.onlineExpandable
            expandedHeight: (page.onlineDevicesModel && page.onlineDevicesModel.Count > 0
                             ? onlineList.contentHeight : noDevices.height) + Units.dp(10)
            RowLayout {
                id: noDevices
                objectName: "noConnectedDevices"
                visible: !page.onlineDevicesModel || page.onlineDevicesModel.Count === 0
                width: parent.width
                Label { text: qsTr("No connected devices"); style: "subheading" }
                IconButton {
                    iconName: "action/info_outline"
                    onClicked: {
                        dialogExplanation.title = qsTr("No connected devices")
                        dialogExplanation.explanationText = qsTr("Please connect devices to view them in this list")
                        dialogExplanation.open()
                    }
                }
            }
            ListView {
                id: onlineList
                objectName: "onlineDevicesList"
                visible: !noDevices.visible
                width: parent.width
                height: contentHeight
                interactive: false
                spacing: Units.dp(10)
                model: page.listsShown ? page.onlineDevicesModel : null
                delegate: DeviceListDelegate {
                    width: onlineList.width
                    kitInMeasurement: page.kitInMeasurement
                    onEyeIconClicked: page.openPlotter(model.Name, liveMode)
                }
            }
        }

        MenuCollapser {
            visible: page.showOfflineDevices
            Layout.fillWidth: true
            Layout.preferredHeight: forcedHeight
            title: page.offlineCaption
            showHeader: page.offlineExpandable
            expandedHeight: offlineList.contentHeight + Units.dp(10)
            ListView {
                id: offlineList
                objectName: "offlineDevicesList"
                width: parent.width
                height: contentHeight
                interactive: false
                spacing: Units.dp(10)
                model: page.showOfflineDevices && page.listsShown ? devOfflineModel : null
                delegate: DeviceListDelegate {
                    width: offlineList.width
                    kitInMeasurement: page.kitInMeasurement
                }
            }
        }
    }

    // One calibration dialog for every row of the page.
    DialogCalibration { id: deviceCalibrationDialog }
}
