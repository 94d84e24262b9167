import QtQuick 2.15
import Material 0.3

// Product, version, revision and addresses of this installation.
Dialog {
    id: versionInfo
    title: ""
    hasActions: false
    width: Math.max(Units.dp(300), implicitWidth)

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
            Label { text: modelData.heading; style: "subheading"; color: Theme.accentColor }
            Label { text: modelData.value; style: "body1" }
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
