import QtQuick 2.15
import QtQuick.Dialogs 1.3
import Material 0.3

// The video files of a measurement: list, add (the first chosen file) and delete.
Dialog {
    id: dialog
    objectName: "videoAssigner"

    property var measurmentObj: null

    title: qsTr("Video Mappings")
    width: Math.max(Units.dp(400), implicitWidth)
    hasActions: false

    ListView {
        id: list
        objectName: "videoMappingList"
        width: parent.width
        height: Units.dp(200)
        clip: true
        model: dialog.measurmentObj ? dialog.measurmentObj.videoMappings : []
        delegate: Item {
            width: list.width
            height: Units.dp(40)
            Label {
                anchors { left: parent.left; right: remove.left; verticalCenter: parent.verticalCenter }
                text: qsTr("File: ") + modelData.videoFileName
                elide: Text.ElideMiddle
            }
            IconButton {
                id: remove
                objectName: "deleteVideoMapping" + index
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                iconName: "content/delete_sweep"
                onClicked: dialog.measurmentObj.deleteVideoMapping(index)
            }
        }
        Scrollbar { flickableItem: list }
    }
    Row {
        anchors.right: parent.right
        spacing: Units.dp(8)
        ActionButton {
            objectName: "addVideoButton"
            isMiniSize: true
            iconName: "content/add"
            action: Action { text: qsTr("&New"); shortcut: "Ctrl+N"; onTriggered: chooser.open() }
        }
        Button { objectName: "videoDoneButton"; text: qsTr("Done"); onClicked: dialog.close() }
    }

    function assign(urls) {
        if (!measurmentObj || urls.length === 0)
            return
        console.debug("assigning video files: " + urls[0])
        measurmentObj.addVideoMapping(urls[0])
    }

    FileDialog {
        id: chooser
        title: qsTr("Choose Video")
        selectExisting: true
        selectMultiple: true
        onAccepted: dialog.assign(fileUrls)
    }
}
