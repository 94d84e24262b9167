import QtQuick 2.15
import Material 0.3
import "../../Components"

// The cardio edition: the live measurement view, and in expert mode the
// current-state page beside it. The title-bar actions start, stop and export
// through the window's signals, which the measurement view connects.
EditionWindow {
    id: mainWindow

    signal startRecording()
    signal stopRecording()
    signal exportMeasurement()

    // After start-up a change of the expert mode leaves only the measurement page.
    property bool startedUp: false

    primary: "#016ecb"
    accent: "#00caac"
    bannerSource: "qrc:/qml/Screens/PULSIK/banner.png"
    profileActionName: qsTr("Session")
    showUpdateActions: false
    showTransferProgress: false
    maxActions: 5
    maxActionsWithDrawer: 1
    reloadAtStart: [devManager, hrBeltModel, kitModel]
    fillPage: "qrc:/qml/Screens/PULSIK/MeasurementDetails.qml"
    pagesNormal: []
    pagesExpert: startedUp ? [measurementPage]
                           : [measurementPage, { url: "qrc:/qml/Screens/PULSIK/ShowCurrentState.qml",
                                                 title: qsTr("Current State") }]
    readonly property var measurementPage: ({ url: "qrc:/qml/Screens/PULSIK/MeasurementDetails.qml",
                                              title: qsTr("Measurement") })

    editionActions: [startAction, stopAction, exportAction]

    Action {
        id: startAction
        objectName: "startAction"
        name: qsTr("Start")
        iconName: "av/play_circle_outline"
        onTriggered: mainWindow.startRecording()
    }
    Action {
        id: stopAction
        objectName: "stopAction"
        name: qsTr("Stop")
        iconName: "av/stop_circle_outline"
        onTriggered: mainWindow.stopRecording()
    }
    Action {
        id: exportAction
        objectName: "exportAction"
        name: qsTr("Export")
        iconName: "action/assignment"
        onTriggered: mainWindow.exportMeasurement()
    }

    Component.onCompleted: Qt.callLater(function () { startedUp = true })
}
