import QtQuick 2.15
import Material 0.3

// The welcome dialog of the edition, with the sample-data import where this
// installation has sample data.
Dialog {
    id: dialog
    objectName: "firstStart"

    readonly property bool sampleDataShipped: measurementController.sampleDataAvailable

    title: helper.welcomeTitle()
    width: Math.max(Units.dp(600), implicitWidth)
    negativeButton.visible: false
    positiveButtonText: qsTr("Done")
    dismissOnTap: false

    onAccepted: {
        if (sampleDataShipped && importSamples.checked)
            measurementController.loadSampleData()
        helper.setSetting("Gui/GuiShowWelcomeScreen", showAgain.checked ? "true" : "false")
    }

    Image {
        source: "qrc:/qml/images/Korvan.png"
        width: Units.dp(250)
        fillMode: Image.PreserveAspectFit
    }
    Label { text: qsTr("First Steps"); style: "title" }
    Label {
        objectName: "welcomeText"
        width: parent.width
        wrapMode: Text.Wrap
        text: helper.welcomeText() + " " + qsTr("If there are further questions or issues feel free to contact us through:")
    }
    Label {
        text: "<a href=\"mailto:support@korvan.example\">support@korvan.example</a>"
        onLinkActivated: Qt.openUrlExternally(link)
    }
    Label { visible: dialog.sampleDataShipped; text: qsTr("Sample Data"); style: "title" }
    Label {
        visible: dialog.sampleDataShipped
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("To quickly have an impression on how %1 works, we provide sample data of a simulated soldier measurement to be imported and visualized. You always can delete this data later on.").arg(helper.nameHostSoftware())
    }
    CheckBox {
        id: importSamples
        objectName: "importSamples"
        visible: dialog.sampleDataShipped
        text: qsTr("Import sample data")
        checked: true
    }
    CheckBox { id: showAgain; text: qsTr("Show on next start"); checked: false }
}
