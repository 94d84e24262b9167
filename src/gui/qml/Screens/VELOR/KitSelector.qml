import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// Picks kits of a measurement by their hex ids.
Column {
    id: selector

    property var model: kitInMeasurementModel
    property var selectedKitIDs: []

    spacing: Units.dp(4)
    onSelectedKitIDsChanged: console.log("kitIDs: " + selectedKitIDs)

    function selectNone() { selectedKitIDs = [] }
    function selectAll() { selectedKitIDs = model.getKitIDs() }
    function selectKit(kitID, add) {
        var ids = selectedKitIDs.slice()
        var at = ids.indexOf(kitID)
        if (at < 0 && add) ids.push(kitID)
        else if (at >= 0 && !add) ids.splice(at, 1)
        selectedKitIDs = ids
    }

    Row {
        spacing: Units.dp(8)
        Button { text: qsTr("Select All"); onClicked: selector.selectAll() }
        Button { text: qsTr("Select None"); onClicked: selector.selectNone() }
    }
    Flow {
        width: parent.width
        spacing: Units.dp(4)
        Repeater {
            model: selector.model
            Rectangle {
                width: pane.implicitWidth + Units.dp(8)
                height: pane.implicitHeight
                color: Theme.backgroundColor
                RowLayout {
                    id: pane
                    CheckBox {
                        checked: selector.selectedKitIDs.indexOf(model.KitID) >= 0
                        onClicked: selector.selectKit(model.KitID, checked)
                    }
                    Label { text: model.KitName !== undefined ? model.KitName : "" }
                }
            }
        }
    }
}
