import QtQuick 2.15
import Material 0.3

// Product, version, revision and addresses of this installation.
Dialog {
    id: versionInfo
    objectName: "versionInfoDialog"
    title: ""
    negativeButton.visible: false
    positiveButtonText: qsTr("Close")
    // Wide enough for the revision hash; never wider than the window.
    width: Math.min(Units.dp(440), parent ? parent.width - Units.dp(32) : Units.dp(440))

    Image {
        source: "qrc:/qml/images/Korvan.png"
        width: Units.dp(250)
        fillMode: Image.PreserveAspectFit
    }

    Repeater {
        model: [
            { heading: qsTr("Product"), value: helper.nameHostSoftware() },
            { heading: qsTr("Version"), value: helper.buildDateHostSoftware() },
            { heading: qsTr("Revision"), value: helper.revisionHostSoftware() },
            { heading: qsTr("IP Address"), value: helper.getIpAddresses().join("\n") }
        ]
        delegate: Column {
            width: parent.width
            Label { text: modelData.heading; style: "subheading"; color: Theme.accentColor }
            // A hash has no blanks: it breaks anywhere rather than run out of the dialog.
            Label { width: parent.width; text: modelData.value; style: "body1"; wrapMode: Text.WrapAnywhere }
        }
    }

    Label { text: qsTr("Contact"); style: "subheading"; color: Theme.accentColor }
    Label {
        textFormat: Text.RichText
        text: "<a href=\"https://korvan.example\">korvan.example</a><br>"
              + "<a href=\"mailto:support@korvan.example\">support@korvan.example</a>"
        onLinkActivated: Qt.openUrlExternally(link)
    }
}
