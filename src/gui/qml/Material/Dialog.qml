import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Modal dialog: title, text, the caller's content and two buttons.
// The positive button accepts, the negative one (and Escape) rejects.
Controls.Dialog {
    id: dialog

    property string text
    property string positiveButtonText: qsTr("Ok")
    property string negativeButtonText: qsTr("Cancel")
    property alias positiveButton: positive
    property alias negativeButton: negative
    property bool hasActions: true
    property bool dismissOnTap: true
    // False: the negative button only signals negativeClicked and the dialog stays open.
    property bool negativeCloses: true
    signal negativeClicked
    default property alias dialogContent: column.data

    parent: Controls.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: Math.min(Units.dp(400), parent ? parent.width - Units.dp(32) : Units.dp(400))
    modal: true
    focus: true
    closePolicy: dismissOnTap ? Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                              : Controls.Popup.CloseOnEscape

    background: DialogBackground {}

    // A Column, not a layout: a wrapped text in a layout feeds its height
    // back into the dialog's implicit height.
    contentItem: Column {
        spacing: Units.dp(16)

        Label {
            visible: dialog.text !== ""
            width: parent.width
            text: dialog.text
            style: "dialog"
            wrapMode: Text.Wrap
        }

        Column {
            id: column
            width: parent.width
            spacing: Units.dp(8)
        }
    }

    footer: Item {
        visible: dialog.hasActions
        implicitHeight: dialog.hasActions ? buttons.implicitHeight + Units.dp(16) : 0

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: Units.dp(8)
            anchors.verticalCenter: parent.verticalCenter
            spacing: Units.dp(8)

            Button {
                id: negative
                objectName: "negativeButton"
                text: dialog.negativeButtonText
                flat: true
                onClicked: dialog.negativeCloses ? dialog.reject() : dialog.negativeClicked()
            }

            Button {
                id: positive
                objectName: "positiveButton"
                text: dialog.positiveButtonText
                flat: true
                onClicked: dialog.accept()
            }
        }
    }
}
