import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Available Plotters": the plots of the including page's catalogue that fit
// the chosen device; a click hands a new plot entry to the page.
Dialog {
    id: dialog
    objectName: "plotterChooser"

    property var devicesModel: null
    property var measurementObj: null
    // The device the page was opened for: its plots are offered first.
    property string preferredSerial: ""
    // The catalogue of the page that places this dialog.
    readonly property var catalogue: typeof plotterModel !== "undefined" ? plotterModel : null
    signal addPlotter(var itemEntry, int index)

    title: qsTr("Available Plotters")
    width: Math.max(Units.dp(460), implicitWidth)
    height: parent ? parent.height / 2 : Units.dp(400)
    negativeButton.visible: false
    positiveButtonText: qsTr("Done")

    onMeasurementObjChanged: {
        // Where plots are chosen per device, the measurement offers the devices of its first kit.
        if (!measurementObj || !helper.choosesPlotsPerDevice())
            return
        var kitId = measurementObj.getFirstKitIdInMeasurementString()
        var kit = kitInMeasurementModel.getKitByIdString(kitId)
        if (kit) {
            devicesModel = kit.getDevicesModel()
            choosePreferred()
        }
    }
    onPreferredSerialChanged: choosePreferred()

    function choosePreferred() {
        var serials = devicesModel && typeof devicesModel.getSerials === "function" ? devicesModel.getSerials() : []
        var wanted = preferredSerial.toLowerCase()
        var index = 0
        for (var i = 0; i < serials.length; ++i)
            if (String(serials[i]).toLowerCase() === wanted)
                index = i
        deviceMenu.selectedIndex = index
    }

    function entryAt(index) {
        var e = catalogue.get(index)
        return { name: e.name, deviceSerials: devicesModel ? devicesModel.getSerials() : [],
                 selectedDevice: deviceMenu.selectedIndex, deviceLabel: deviceMenu.selectedText,
                 plotId: e.plotId, plotterType: e.plotterType, processorIds: e.processorIds,
                 outputTracks: e.outputTracks, qmlFileName: e.qmlFileName }
    }

    RowLayout {
        width: parent.width
        Label { text: qsTr("Device:") }
        MenuField {
            id: deviceMenu
            objectName: "plotDeviceMenu"
            Layout.fillWidth: true
            model: dialog.devicesModel
            textRole: "DeviceLabel"
        }
    }
    Flow {
        width: parent.width
        spacing: Units.dp(8)
        Repeater {
            model: dialog.catalogue
            Card {
                objectName: "plotCard_" + model.plotId
                visible: model.showInSelection
                width: visible ? Units.dp(200) : 0
                height: visible ? Units.dp(50) : 0
                backgroundColor: hover.containsMouse ? Theme.backgroundColor : "white"
                Label {
                    anchors.centerIn: parent
                    width: parent.width - Units.dp(8)
                    // Longer names (other languages) take a second line.
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: model.name
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    // The dialog stays open for more plots.
                    onClicked: dialog.addPlotter(dialog.entryAt(index), index)
                }
            }
        }
    }
}
