import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// One task of the "Active Tasks" sheet: its name, a bar, and a circle with the percentage until the
// task is complete, then a check mark.
RowLayout {
    id: row

    property string text
    property real value: 0
    readonly property bool complete: value >= 1

    Layout.fillWidth: true
    spacing: Units.dp(16)

    Label {
        objectName: "taskRowLabel"
        Layout.preferredWidth: Units.dp(160)
        text: row.text
    }
    ProgressBar {
        Layout.fillWidth: true
        value: row.value
    }
    Item {
        Layout.preferredWidth: Units.dp(40)
        Layout.preferredHeight: Units.dp(40)
        ProgressCircle {
            anchors.fill: parent
            visible: !row.complete
            indeterminate: false
            value: row.value
            Label {
                objectName: "taskRowPercent"
                anchors.centerIn: parent
                style: "caption"
                text: Math.round(row.value * 100) + "%"
            }
        }
        Icon {
            objectName: "taskRowDone"
            anchors.centerIn: parent
            visible: row.complete
            name: "action/check_circle"
            color: "yellowgreen"
        }
    }
}
