import QtQuick 2.15
import Material 0.3

// A main text with a grey caption right below it.
Column {
    property string maintext
    property string subtitled

    spacing: -Units.dp(5)

    Label {
        text: maintext
        style: "dialog"
    }

    Label {
        text: subtitled
        style: "caption"
        color: "#AAAAAA"
    }
}
