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
    // Set, not implied: the button box's implicit width follows the dialog's
    // width, so an implied width loops.
    width: Math.max(Units.dp(280), contentItem.implicitWidth + leftPadding + rightPadding)
    modal: true
    standardButtons: Controls.Dialog.Ok
    background: DialogBackground {}

    // The text's width comes from its unwrapped length, not from the laid-out
    // text: a wrapped text's implicit width follows its width, which loops.
    TextMetrics {
        id: metrics
        font: explanationLabel.font
        text: dialog.explanationText
    }

    contentItem: Item {
        implicitWidth: dialog.customContent ? custom.childrenRect.width : explanationLabel.width
        implicitHeight: dialog.customContent ? custom.childrenRect.height : explanationLabel.implicitHeight
        Text {
            id: explanationLabel
            visible: !dialog.customContent
            width: Math.min(Units.dp(500), Math.ceil(metrics.advanceWidth) + 1)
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
