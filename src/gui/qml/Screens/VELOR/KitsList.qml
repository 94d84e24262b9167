import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// A list of kits: all kits (editable), the kits available for a new
// measurement (selectable), or the kits of the open measurement.
Item {
    id: kitsList

    property var model: kitModel
    property bool kitEditable: false
    property bool kitSelectable: false
    property bool isInMeasurement: false
    property var activeMeasurement: null
    readonly property bool isAtBottom: list.visibleArea.yPosition > 0
                                       && list.visibleArea.yPosition + list.visibleArea.heightRatio > 0.95
    readonly property int count: list.count
    signal editKit(string kitID)
    signal soldierDetails(string kitID)
    // processed: the kit holds results that a new processing replaces.
    signal forceProcess(string kitID, string kitName, bool processed)

    // Kit roles writable through setDataByID.
    readonly property int selectedRole: 271

    implicitHeight: Math.max(list.contentHeight, emptyRow.implicitHeight) + Units.dp(8)
    height: implicitHeight

    Component.onCompleted: kitModel.setAllKitsSelected(false)

    function emptyTitle() {
        if (isInMeasurement)
            return qsTr("No Kits in measurement")
        if (model === kitsAvailableModel)
            return qsTr("No Kits available for measurement")
        return qsTr("No Kits defined")
    }
    function emptyText() {
        if (isInMeasurement)
            return qsTr("No Kits in measurement")
        if (model === kitsAvailableModel)
            return qsTr("There are no available Kits to include in the new measurement. Please import the Kit definitions file for your Korvan VELOR sensors received from Korvan")
        return qsTr("There are no Kit definitions loaded. Either create your Kits manually or import Korvan Kit definition files.")
    }

    RowLayout {
        id: emptyRow
        objectName: "noKits"
        visible: list.count === 0
        Label { text: kitsList.emptyTitle(); style: "subheading" }
        IconButton {
            iconName: "action/info_outline"
            onClicked: {
                dialogExplanation.title = kitsList.emptyTitle()
                dialogExplanation.explanationText = kitsList.emptyText()
                dialogExplanation.open()
            }
        }
    }

    ListView {
        id: list
        objectName: "kitListView"
        anchors.fill: parent
        interactive: false
        spacing: Units.dp(5)
        model: kitsList.model
        delegate: RowLayout {
            id: kitRow
            objectName: "kitRow_" + model.KitName
            width: list.width
            spacing: Units.dp(5)
            readonly property int kitState: model.KitCurrentState !== undefined ? model.KitCurrentState : 0

            CheckBox {
                objectName: "kitSelectBox"
                visible: kitsList.kitSelectable
                checked: model.KitSelected === true
                onClicked: kitModel.setDataByID(model.KitID, checked, kitsList.selectedRole)
            }
            IconButton {
                iconName: "action/identify"
                color: "red"
                onClicked: {
                    if (model.KitHipDevice) setupController.setTimedIdentifyDevice(model.KitHipDevice)
                    if (model.KitBackpackDevice) setupController.setTimedIdentifyDevice(model.KitBackpackDevice)
                }
            }
            Label {
                Layout.fillWidth: true
                text: model.KitName !== undefined ? model.KitName : ""
                color: Theme.accentColor
                font.pixelSize: Units.dp(15)
                wrapMode: Text.Wrap
                MouseArea {
                    anchors.fill: parent
                    enabled: kitsList.kitEditable
                    onClicked: kitsList.editKit(model.KitID)
                }
            }
            Label {
                visible: kitsList.isInMeasurement
                // The state is read whole: a longer text (another language) widens its column.
                Layout.preferredWidth: Math.max(Units.dp(80), implicitWidth)
                text: kitsList.isInMeasurement ? kitInMeasurementModel.kitStateToString(kitRow.kitState) : ""
            }
            RoleBox {
                Layout.preferredWidth: Units.dp(70)
                iconName: "action/accessibility"
                roleColor: "dodgerblue"
                assigned: !!model.KitHipDevice
                online: model.KitHipOnline === true
                voltage: model.KitHipBattery
                charging: model.KitHipCharging === true
            }
            RoleBox {
                Layout.preferredWidth: Units.dp(70)
                iconName: "action/backpack"
                roleColor: "orange"
                assigned: !!model.KitBackpackDevice
                online: model.KitBackpackOnline === true
                voltage: model.KitBackpackBattery
                charging: model.KitBackpackCharging === true
            }
            RowLayout {
                Layout.preferredWidth: Units.dp(180)
                Icon { name: "device/heart_pulse"; color: model.KitHrAddress ? "red" : Theme.backgroundColor }
                Label { text: model.KitHrName !== undefined ? model.KitHrName : "" }
            }
            IconButton {
                objectName: "kitEyeButton"
                // Only a processed kit has results to show; uploading (6) and
                // processing (7) lie beyond it in number, not in the lifecycle.
                visible: kitsList.isInMeasurement && kitRow.kitState === 5
                enabled: mainWindow.plotterWindowComponent !== null
                iconName: "action/visibility"
                // Made in the background, a piece per frame, and shown once complete.
                onClicked: {
                    var incubator = mainWindow.plotterWindowComponent.incubateObject(mainWindow,
                        { measurementObj: kitsList.activeMeasurement, selectedKitID: model.KitID })
                    if (!incubator)
                        return
                    if (incubator.status === Component.Ready)
                        incubator.object.show()
                    else
                        incubator.onStatusChanged = function (status) {
                            if (status === Component.Ready)
                                incubator.object.show()
                            else if (status === Component.Error)
                                console.log("Error:", mainWindow.plotterWindowComponent.errorString())
                        }
                }
            }
            IconButton {
                objectName: "kitForceProcessButton"
                visible: kitsList.isInMeasurement && mainWindow.expertMode && kitRow.kitState >= 4
                iconName: "editor/multiline_chart_force"
                onClicked: kitsList.forceProcess(model.KitID, model.KitName, kitRow.kitState === 5)
            }
            IconButton {
                objectName: "kitSoldierButton"
                visible: kitsList.isInMeasurement
                iconName: "account/settings"
                onClicked: kitsList.soldierDetails(model.KitID)
            }
            IconButton {
                objectName: "kitDeleteButton"
                visible: !kitsList.isInMeasurement || kitRow.kitState === 0
                iconName: "content/delete_sweep"
                onClicked: {
                    deleteDialog.kitID = model.KitID
                    deleteDialog.kitName = model.KitName
                    deleteDialog.open()
                }
            }
            IconButton {
                objectName: "kitSettingsButton"
                visible: kitsList.kitEditable
                iconName: "action/settings"
                onClicked: kitsList.editKit(model.KitID)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteKitDialog"
        property string kitID
        property string kitName
        title: kitsList.isInMeasurement ? qsTr("Delete From Measurement") : qsTr("Delete Kit Assignment")
        text: kitsList.isInMeasurement ? qsTr("Are you sure to remove the following kit from the measurement?")
                                       : qsTr("Are you sure to delete the following kit assignment?")
        positiveButtonText: qsTr("Delete")
        Label { text: deleteDialog.kitName; color: Theme.accentColor }
        onAccepted: {
            if (kitsList.isInMeasurement)
                kitsList.activeMeasurement.removeKit(kitID)
            else
                kitModel.deleteKitByIdQML(kitID)
        }
    }
}
