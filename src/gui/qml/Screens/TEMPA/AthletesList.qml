import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// The athlete kits of the kit model: identify, name, the two foot sensors,
// delete and settings per row.
ListView {
    id: list
    objectName: "athletesList"

    property bool editable: false
    readonly property color leftColour: "#00bcd4"
    readonly property color rightColour: "#7b60ca"

    clip: true
    spacing: Units.dp(6)
    model: kitModel
    Controls.ScrollBar.vertical: Controls.ScrollBar {}

    function identify(left, right, on) {
        if (left) setupController.setIdentifyDevice(left, on)
        if (right) setupController.setIdentifyDevice(right, on)
    }

    Label {
        objectName: "noAthletesLabel"
        visible: list.count === 0
        x: Units.dp(8)
        text: qsTr("No athletes yet")
    }

    delegate: Rectangle {
        id: row
        width: list.width
        height: Units.dp(52)
        readonly property string kitId: model.KitID || ""
        readonly property string leftSerial: model.KitLeftSerial || ""
        readonly property string rightSerial: model.KitRightSerial || ""
        // Read here: inside the repeater below, "model" is the repeater's own.
        readonly property bool leftOnline: !!model.KitLeftOnline
        readonly property bool rightOnline: !!model.KitRightOnline
        property bool identifying: false

        RowLayout {
            anchors.fill: parent
            spacing: Units.dp(8)
            IconButton {
                iconName: "action/visibility"
                onClicked: {
                    row.identifying = !row.identifying
                    list.identify(row.leftSerial, row.rightSerial, row.identifying)
                }
            }
            Label {
                Layout.fillWidth: true
                text: model.KitName || ""
                style: "subheading"
                elide: Text.ElideRight
            }
            Repeater {
                model: [
                    { serial: row.leftSerial, online: row.leftOnline, colour: list.leftColour },
                    { serial: row.rightSerial, online: row.rightOnline, colour: list.rightColour }
                ]
                Rectangle {
                    Layout.preferredWidth: Units.dp(64)
                    Layout.preferredHeight: Units.dp(36)
                    border.color: "lightgray"
                    radius: Units.dp(3)
                    Row {
                        anchors.centerIn: parent
                        spacing: Units.dp(4)
                        Icon { name: "image/korvan"; color: modelData.serial !== "" ? modelData.colour : "lightgray" }
                        Icon {
                            visible: modelData.serial !== ""
                            name: modelData.online ? "device/bluetooth" : "device/bluetooth_disabled"
                        }
                    }
                }
            }
            IconButton {
                visible: list.editable
                iconName: "action/delete"
                onClicked: {
                    deleteDialog.kitId = row.kitId
                    deleteDialog.label = model.KitName || ""
                    deleteDialog.open()
                }
            }
            IconButton {
                visible: list.editable
                iconName: "action/settings"
                onClicked: mainWindow.athleteConfigDialog.openForKit(row.kitId)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteKitDialog"
        property string kitId
        property string label
        title: qsTr("Delete Kit Assignment")
        positiveButtonText: qsTr("Delete")
        Label { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Are you sure to delete the following kit assignment?") }
        Label { text: deleteDialog.label; color: Theme.accentColor }
        onAccepted: kitModel.deleteKitByIdQML(kitId)
    }
}
