import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// Text field with an optional floating label (the placeholder moves above
// the text once there is text), a helper line and a character counter.
Controls.TextField {
    id: field

    property bool floatingLabel: false
    property string helperText
    property int characterLimit: 0
    property bool showBorder: true
    property bool hasError: characterLimit > 0 && length > characterLimit
    readonly property bool showHelper: helperText !== "" || characterLimit > 0

    topPadding: floatingLabel ? Units.dp(20) : Units.dp(8)
    bottomPadding: showHelper ? Units.dp(24) : Units.dp(8)
    selectByMouse: true
    color: Theme.light.textColor
    placeholderTextColor: Theme.light.hintColor

    background: Item {
        implicitWidth: Units.dp(200)

        Rectangle {
            visible: field.showBorder
            y: field.height - field.bottomPadding + Units.dp(4)
            width: parent.width
            height: field.activeFocus ? 2 : 1
            color: field.hasError ? Theme.errorColor
                                  : (field.activeFocus ? Theme.accentColor : Theme.light.dividerColor)
        }

        Label {
            visible: field.floatingLabel && field.text.length > 0
            y: Units.dp(2)
            text: field.placeholderText
            style: "caption"
            color: field.activeFocus ? Theme.accentColor : Theme.light.hintColor
        }

        Label {
            visible: field.helperText !== ""
            y: field.height - field.bottomPadding + Units.dp(8)
            text: field.helperText
            style: "caption"
            color: field.hasError ? Theme.errorColor : Theme.light.hintColor
        }

        Label {
            objectName: "characterCounter"
            visible: field.characterLimit > 0
            anchors.right: parent.right
            y: field.height - field.bottomPadding + Units.dp(8)
            text: field.length + " / " + field.characterLimit
            style: "caption"
            color: field.hasError ? Theme.errorColor : Theme.light.hintColor
        }
    }
}
