import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The heart-rate belts found by the sensors' scans.
Item {
    id: page
    objectName: "beltsPage"

    // What the page area shows of the page (PageArea sets both): the page fills at least
    // the area, and its floating button stays at the bottom of what is seen.
    property real areaHeight: 0
    property real visibleBottom: height
    height: Math.max(list.contentHeight + empty.height + Units.dp(120), areaHeight)

    ListView {
        id: list
        objectName: "beltList"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Units.dp(16) }
        height: contentHeight
        interactive: false
        spacing: Units.dp(10)
        model: hrBeltModel
        delegate: RowLayout {
            width: list.width
            spacing: Units.dp(8)
            Icon {
                size: Units.dp(32)
                name: commonScripts.getSignalStrengthIcon(model.SecondsSinceLastUpdate, model.Rssi)
            }
            Label {
                text: model.Name !== undefined ? model.Name : ""
                color: Theme.accentColor
                font.pixelSize: Units.dp(15)
            }
            Label {
                Layout.fillWidth: true
                text: commonScripts.btleStatusText(model.SecondsSinceLastUpdate, model.LastUpdate, model.Rssi)
                color: "#aaaaaa"
            }
            IconButton {
                iconName: "content/delete_sweep"
                onClicked: {
                    deleteDialog.beltName = model.Name
                    deleteDialog.open()
                }
            }
        }
    }

    RowLayout {
        id: empty
        objectName: "noBelts"
        visible: hrBeltModel.Count === 0
        anchors { left: parent.left; top: parent.top; margins: Units.dp(16) }
        Label { text: qsTr("No available heart rate belts"); style: "subheading" }
        IconButton {
            iconName: "action/info_outline"
            onClicked: {
                dialogExplanation.title = qsTr("No available heart rate belts")
                dialogExplanation.explanationText = qsTr("Please power on at least one BTLE heart rate belt and press \"Scan\" to start search. Found heart rate belts will appear in this list")
                dialogExplanation.open()
            }
        }
    }

    ActionButton {
        id: scanButton
        objectName: "scanButton"
        anchors { right: parent.right; margins: Units.dp(24) }
        y: Math.min(page.height, page.visibleBottom) - height - Units.dp(24)
        iconName: "action/search"
        onClicked: {
            if (devOnlineModel.Count > 0) {
                setupController.startBtleScanning()
                scanningDialog.open()
            } else {
                noDeviceDialog.open()
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteBeltDialog"
        property string beltName
        title: qsTr("Delete Heart Rate Belt")
        text: qsTr("Are you sure to delete the following HR belt?")
        positiveButtonText: qsTr("Delete")
        Label { text: deleteDialog.beltName; color: Theme.accentColor }
        onAccepted: hrBeltModel.deleteHrBelt(beltName)
    }

    Dialog {
        id: scanningDialog
        objectName: "scanningDialog"
        // Belts the sensors reported during this scan.
        property int beltsFound: 0
        title: qsTr("Scanning...")
        text: qsTr("Scanning for heartrate belts. Please wait...")
        hasActions: false
        dismissOnTap: false
        onAboutToShow: beltsFound = 0
        onOpened: scanProgress.restart()
        // A scan that found nothing says so: an empty list alone does not tell the scan ended.
        onClosed: if (beltsFound === 0) noBeltFoundDialog.open()
        function countBelt() {
            if (visible)
                ++beltsFound
        }
        // The signal's name begins with a capital: no handler can be named after it.
        Component.onCompleted: setupController.HeartBeltFound.connect(countBelt)
        Component.onDestruction: setupController.HeartBeltFound.disconnect(countBelt)
        ProgressBar {
            id: bar
            width: parent.width
            NumberAnimation on value {
                id: scanProgress
                running: false
                from: 0; to: 1; duration: helper.scaledInterval(20000)
                onFinished: scanningDialog.close()
            }
        }
    }

    Dialog {
        id: noBeltFoundDialog
        objectName: "noBeltFoundDialog"
        title: qsTr("No heart rate belt found")
        text: qsTr("The sensors found no heart rate belt. Put the belt on (it only sends while it touches the skin), keep it near an online sensor and press \"Scan\" again.")
        negativeButton.visible: false
        positiveButtonText: qsTr("Ok")
    }

    Dialog {
        id: noDeviceDialog
        objectName: "noDeviceDialog"
        title: qsTr("Scan for heartrate belts")
        text: qsTr("Please connect at least one Korvan VELOR Sensor to scan for heartrate belts.")
        negativeButton.visible: false
        positiveButtonText: qsTr("Ok")
    }
}
