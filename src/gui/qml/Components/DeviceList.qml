import QtQuick 2.15
import Material 0.3

// The devices of one kit of a measurement: the device list without its offline section, over
// the kit's own devices. Until the measurement's kits are loaded and the kit is found it lists
// none: never the other connected devices in their place.
DevicesListModifyable {
    id: list
    objectName: "kitDeviceList"

    property string kitID: ""
    property var kit: null
    signal openPlotterForDevice(string device, bool liveMode)

    isEmbedded: true
    showOfflineDevices: false
    onlineCaption: kitInMeasurement ? qsTr("Devices of this measurement") : qsTr("Devices to use in measurement")
    onlineDevicesModel: null
    onOpenPlotter: openPlotterForDevice(device, liveMode)

    function takeKit() {
        kit = null
        onlineDevicesModel = null
        if (kitID === "" || !kitInMeasurement)
            return
        var found = kitInMeasurementModel.getKitByIdString(kitID)
        if (!found)
            return
        kit = found
        if (typeof found.getDevicesModel === "function") {
            onlineDevicesModel = found.getDevicesModel()
            console.log("we have " + (onlineDevicesModel ? onlineDevicesModel.Count : 0) + " devices in kit")
        }
    }

    onKitIDChanged: takeKit()
    onKitInMeasurementChanged: takeKit()
    Component.onCompleted: takeKit()
    // The kit may be named before the measurement's kits are loaded: taken once they are.
    Connections {
        target: kitInMeasurementModel
        function onModelCountChanged() {
            if (list.kit === null || kitInMeasurementModel.getKitByIdString(list.kitID) !== list.kit)
                list.takeKit()
        }
    }
}
