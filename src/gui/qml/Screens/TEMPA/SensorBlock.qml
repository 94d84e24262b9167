import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import "../../Dialogs"

// One foot sensor: the foot picture, a state badge and, while online, the
// battery and memory panel.
ColumnLayout {
    id: block

    property string title
    property string side: "left"
    property string serial: ""
    property bool online: false
    property real battery: 0
    property real memory: 0
    property bool recording: false
    // A connection attempt is running.
    property bool connecting: false
    readonly property bool assigned: serial !== ""
    readonly property color roleColour: side === "left" ? "#00bcd4" : "#7b60ca"
    signal clicked

    Label { text: block.title; style: "subheading" }
    Item {
        Layout.preferredWidth: Units.dp(90)
        Layout.preferredHeight: Units.dp(170)
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: block.side + (block.assigned ? "_set.png" : "_unset.png")
        }
        MouseArea { anchors.fill: parent; onClicked: block.clicked() }
        Rectangle {
            id: badge
            anchors { right: parent.right; bottom: parent.bottom }
            width: Units.dp(48)
            height: width
            radius: width / 2
            color: Theme.backgroundColor
            readonly property bool blinking: block.assigned && !block.online && !block.connecting
            SequentialAnimation on color {
                running: badge.blinking
                loops: Animation.Infinite
                ColorAnimation { to: block.recording ? "red" : "dodgerblue"; duration: 1000 }
                ColorAnimation { to: Theme.backgroundColor; duration: 1000 }
            }
            Icon {
                anchors.centerIn: parent
                visible: !progress.visible
                name: !block.assigned ? "content/add_circle"
                      : block.online ? (block.battery > 3.6 ? "action/check_circle" : "device/battery_alert")
                      : block.recording ? "av/play_circle_outline" : "device/bluetooth"
                color: !block.assigned ? Theme.light.iconColor
                       : block.online ? (block.battery > 3.6 ? "yellowgreen" : "red") : "white"
            }
            ProgressCircle {
                id: progress
                anchors.fill: parent
                indeterminate: true
                visible: block.assigned && !block.online && block.connecting
            }
        }
    }
    ColumnLayout {
        visible: block.online
        Label { text: qsTr("Battery") + ": " + block.battery.toFixed(2) + "V" }
        RowLayout {
            Label { text: qsTr("Memory") + ": " + Math.round(block.memory) + "%" }
            IconButton {
                objectName: "eraseSensor_" + block.side
                iconName: "content/delete_sweep"
                // Every recording on the sensor goes: asked first.
                onClicked: {
                    eraseDialog.deviceSerial = block.serial
                    eraseDialog.open()
                }
            }
        }
    }

    DialogDeleteMeasurements { id: eraseDialog }
}
