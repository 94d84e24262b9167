import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Layouts 1.15
import Material 0.3

// One group of measurements with its head band.
Item {
    id: group

    property string header
    property string emptyLabel: qsTr("No items")
    property string emptyDescription: qsTr("No items to show in this view.")
    property var model
    property color itemColor: "white"
    property bool fullEntry: false
    property date dateTime: new Date()
    property bool showDeleteButton: true
    readonly property bool isAtBottom: list.visibleArea.yPosition > 0
                                       && list.visibleArea.yPosition + list.visibleArea.heightRatio > 0.95
    signal open(string id)
    signal deleteRequested(string id, string name)

    // A delegate whose row has just left the list is updated once more with empty roles before it goes.
    function distance(date) {
        return date ? Math.abs(date.getTime() - dateTime.getTime()) / 1000 : 0
    }

    Rectangle {
        id: band
        width: parent.width
        height: Units.dp(40)
        color: group.itemColor
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: Units.dp(8)
            style: "subheading"
            text: group.header + " (" + list.count + ")"
        }
    }

    RowLayout {
        anchors { top: band.bottom; left: parent.left; margins: Units.dp(8) }
        visible: list.count === 0
        Label { text: group.emptyLabel }
        IconButton {
            iconName: "action/info_outline"
            onClicked: {
                dialogExplanation.title = group.emptyLabel
                dialogExplanation.explanationText = group.emptyDescription
                dialogExplanation.open()
            }
        }
    }

    ListView {
        id: list
        anchors { top: band.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        model: group.model
        Controls.ScrollBar.vertical: Controls.ScrollBar {}
        delegate: Rectangle {
            objectName: "measurementEntry_" + model.LabelText
            width: list.width
            height: group.fullEntry ? Units.dp(170) : Units.dp(80)
            color: Qt.lighter(group.itemColor, 1.05)
            border.color: group.itemColor
            MouseArea {
                anchors.fill: parent
                onClicked: group.open(model.MeasurementID)
            }
            ColumnLayout {
                anchors { fill: parent; margins: Units.dp(8) }
                spacing: 0
                Label { text: model.LabelText; style: "subheading" }
                Label {
                    visible: !group.fullEntry
                    text: model.NumberOfKits + " " + qsTr("Subjects") + "   "
                          + commonScripts.secsToDHMString(model.Duration, 2)
                }
                Label {
                    visible: !group.fullEntry
                    text: commonScripts.getFormattedDate(model.StartTime) + " " + commonScripts.getFormattedTime(model.StartTime)
                          + " " + qsTr("to") + " " + commonScripts.getFormattedDate(model.StopTime) + " "
                          + commonScripts.getFormattedTime(model.StopTime)
                }
                Label { visible: group.fullEntry; text: qsTr("Subjects:") + " " + model.NumberOfKits }
                Label {
                    visible: group.fullEntry
                    text: qsTr("Start:") + " " + commonScripts.getFormattedDate(model.StartTime) + " "
                          + commonScripts.getFormattedTime(model.StartTime) + "  "
                          + (model.StartTime < group.dateTime ? qsTr("%1 ago") : qsTr("%1 until start"))
                            .arg(commonScripts.secsToDHMString(group.distance(model.StartTime), 2))
                }
                Label {
                    visible: group.fullEntry
                    text: qsTr("Stop:") + " " + commonScripts.getFormattedDate(model.StopTime) + " "
                          + commonScripts.getFormattedTime(model.StopTime) + "  "
                          + (model.StopTime < group.dateTime ? qsTr("%1 ago") : qsTr("%1 until finished"))
                            .arg(commonScripts.secsToDHMString(group.distance(model.StopTime), 2))
                }
            }
            IconButton {
                visible: group.showDeleteButton
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; margins: Units.dp(8) }
                iconName: "content/delete_sweep"
                onClicked: group.deleteRequested(model.MeasurementID, model.LabelText)
            }
        }
    }
}
