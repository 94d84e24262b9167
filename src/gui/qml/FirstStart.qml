import QtQuick 2.15
import Material 0.3

// The welcome dialog with the sample-data import.
Dialog {
    id: dialog
    objectName: "firstStart"

    title: qsTr("Welcome to Korvan VELOR")
    width: Math.max(Units.dp(600), implicitWidth)
    negativeButton.visible: false
    positiveButtonText: qsTr("Done")
    dismissOnTap: false

    onAccepted: {
        if (importSamples.checked)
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
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Congratulations on your Korvan VELOR installation!") + "\n"
              + qsTr("Korvan VELOR collects precise and relevant soldier activity data with minimum effort for the operator.")
              + " " + qsTr("Please contact Korvan to receive the kit definitions for your sensors.") + " "
              + qsTr("If there are further questions or issues feel free to contact us through:")
    }
    Label {
        text: "<a href=\"mailto:support@korvan.example\">support@korvan.example</a>"
        onLinkActivated: Qt.openUrlExternally(link)
    }
    Label { text: qsTr("Sample Data"); style: "title" }
    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("To quickly have an impression on how Korvan VELOR works, we provide sample data of real soldier measurements to be imported and visualized. You always can delete this data later on.")
    }
    CheckBox { id: importSamples; objectName: "importSamples"; text: qsTr("Import sample data"); checked: true }
    CheckBox { id: showAgain; text: qsTr("Show on next start"); checked: false }
}
