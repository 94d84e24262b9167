import QtQuick 2.15
import Material 0.3

// A main text with a grey caption right below it. Given less width than the
// texts need (beside a switch or a menu), both wrap instead of running under
// what stands next to them.
Item {
    property string maintext
    property string subtitled

    implicitWidth: Math.max(main.implicitWidth, caption.implicitWidth)
    implicitHeight: caption.y + caption.height

    Label {
        id: main
        width: parent.width
        text: maintext
        style: "dialog"
        wrapMode: Text.Wrap
    }

    Label {
        id: caption
        y: main.height
        width: parent.width
        text: subtitled
        style: "caption"
        color: "#AAAAAA"
        wrapMode: Text.Wrap
    }
}
