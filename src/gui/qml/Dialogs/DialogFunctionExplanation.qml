import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import Material 0.3

// A modal explanation; pages set the title and the text before opening it.
Controls.Dialog {
    id: dialog

    property string explanationText
    property bool customContent: false
    default property alias content: custom.data

    parent: Controls.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    modal: true
    standardButtons: Controls.Dialog.Ok

    contentItem: Item {
        implicitWidth: dialog.customContent ? custom.childrenRect.width : Math.min(Units.dp(500), explanationLabel.implicitWidth)
        implicitHeight: dialog.customContent ? custom.childrenRect.height : explanationLabel.implicitHeight
        Text {
            id: explanationLabel
            visible: !dialog.customContent
            width: Math.min(Units.dp(500), implicitWidth)
            text: dialog.explanationText
            wrapMode: Text.Wrap
            font.pixelSize: Units.dp(14)
            font.family: "Roboto"
            font.weight: Font.Light
        }
        Item {
            id: custom
            visible: dialog.customContent
        }
    }
}
