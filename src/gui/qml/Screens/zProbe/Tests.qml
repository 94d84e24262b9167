import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import "../.."
import "../../Components"

// The test page: feature tool, device functions, and the device tests of the
// test runner with their results.
Item {
    id: page
    objectName: "testsPage"

    // Test case numbers of the runner.
    readonly property int tcUploadFlashPages: 2
    readonly property int tcManySmallMessages: 3
    readonly property int tcSetupRecordUpload: 5
    readonly property int tcInvalidAddressRange: 6
    readonly property int tcLoadingTimes: 7
    readonly property int tcManyProcessings: 9
    readonly property int tcVELOR: 10
    readonly property int tcBigDataVELOR: 11
    readonly property int resultPass: 1
    readonly property int resultRunning: -2

    readonly property var individualTests: [
        { label: "VELOR BigData", button: qsTr("Test"), testCase: tcBigDataVELOR },
        { label: "VELOR ", button: qsTr("Test"), testCase: tcVELOR },
        { label: qsTr("Many Processings "), button: qsTr("Test"), testCase: tcManyProcessings },
        { label: qsTr("Many small messages"), button: qsTr("Test Many Small"), testCase: tcManySmallMessages },
        { label: qsTr("Many flash pages"), button: qsTr("Test"), testCase: tcUploadFlashPages },
        { label: qsTr("Record and Upload"), button: qsTr("Test"), testCase: tcSetupRecordUpload },
        { label: qsTr("Invalid address range"), button: qsTr("Test"), testCase: tcInvalidAddressRange },
        { label: qsTr("Data loading"), button: qsTr("Test"), testCase: tcLoadingTimes }
    ]
    readonly property var combinedSequence: [tcManyProcessings, tcManySmallMessages, tcUploadFlashPages,
        tcSetupRecordUpload, tcInvalidAddressRange]
    // The runner is a stand-in in builds without the device tests: it takes no
    // test cases from QML.
    readonly property bool runnerAvailable: typeof testController.scheduleNewTestCase === "function"
    property var results: ({})
    property int runningTest: 0

    function runTests(list) {
        if (!runnerAvailable)
            return
        for (var i = 0; i < list.length; ++i)
            testController.scheduleNewTestCase(list[i])
        testController.startTesting()
    }

    function testResult(testCase, result) {
        if (result === resultRunning) {
            runningTest = testCase
        } else {
            if (runningTest === testCase)
                runningTest = 0
            var copy = results
            copy[testCase] = result === resultPass ? "yellowgreen" : "red"
            results = copy
        }
    }

    Component.onCompleted: {
        if (testController.testCaseSignal)
            testController.testCaseSignal.connect(testResult)
    }

    height: column.implicitHeight + Units.dp(32)

    Card {
        anchors.fill: parent
        anchors.margins: Units.dp(8)
        elevation: 2

        ColumnLayout {
            id: column
            x: Units.dp(16)
            y: Units.dp(8)
            width: parent.width - Units.dp(32)
            spacing: Units.dp(8)

            CheckBox {
                id: showFeatures
                objectName: "showFeatureTool"
                text: qsTr("Show Feature Tool")
            }
            Row {
                visible: showFeatures.checked
                spacing: Units.dp(8)
                Column {
                    Repeater {
                        model: 32
                        Label {
                            height: Units.dp(32)
                            verticalAlignment: Text.AlignVCenter
                            text: index + ": " + String(helper.featureIndexToString(index)).replace("FEATURE_", "")
                        }
                    }
                }
                Repeater {
                    model: showFeatures.checked ? devOnlineModel : null
                    DeviceFeaturesView {
                        serial: model.Name
                        features: model.DeviceFeatures !== undefined ? model.DeviceFeatures : 0
                    }
                }
            }

            Label { text: qsTr("Functions"); style: "title" }
            RowLayout {
                Label { text: qsTr("Set Feature"); Layout.preferredWidth: Units.dp(200) }
                MenuField {
                    id: featureMenu
                    Layout.preferredWidth: Units.dp(220)
                    maxVisibleItems: 20
                    model: {
                        var names = []
                        for (var i = 0; i < 32; ++i)
                            names.push(String(helper.featureIndexToString(i)))
                        return names
                    }
                }
                MenuField { id: valueMenu; model: ["false", "true"] }
                Button { text: qsTr("Set"); onClicked: setupController.setFeature(featureMenu.selectedIndex, valueMenu.selectedIndex) }
                Button { text: qsTr("Store Settings"); onClicked: setupController.storeSettings() }
            }
            RowLayout {
                Label { text: qsTr("Delete Measurement Data"); Layout.preferredWidth: Units.dp(200) }
                Button { text: qsTr("Delete"); onClicked: setupController.deleteAllMeasurements() }
            }
            RowLayout {
                Label { text: qsTr("Reboot all devices"); Layout.preferredWidth: Units.dp(200) }
                Button { text: qsTr("Reboot"); onClicked: setupController.rebootAllDevicesToFirmware() }
            }
            RowLayout {
                Label { text: qsTr("Poweroff all devices"); Layout.preferredWidth: Units.dp(200) }
                Button { text: qsTr("Poweroff"); onClicked: setupController.powerOffAllDevices() }
            }

            Label { text: qsTr("Combined Tests"); style: "title" }
            Label {
                objectName: "runnerMissing"
                visible: !page.runnerAvailable
                text: qsTr("The device test runner is not available in this build.")
                color: "red"
            }
            RowLayout {
                Label { text: qsTr("Run Test Sequence"); Layout.preferredWidth: Units.dp(200) }
                Button {
                    objectName: "combinedTestButton"
                    text: qsTr("Test")
                    enabled: page.runnerAvailable
                    onClicked: page.runTests(page.combinedSequence)
                }
            }

            Label { text: qsTr("HR Test"); style: "title" }
            RowLayout {
                TextField {
                    id: hrAddress
                    Layout.preferredWidth: Units.dp(200)
                    placeholderText: qsTr("HR Address")
                    text: "C0FFEE1234"
                    validator: RegularExpressionValidator { regularExpression: /[0-9A-Fa-f]{0,12}/ }
                }
                Button { text: qsTr("Start"); onClicked: setupController.startHrTest(hrAddress.text) }
                Button { text: qsTr("Stop"); onClicked: setupController.stopHrTest() }
            }

            Label { text: qsTr("Individual Test"); style: "title" }
            Repeater {
                objectName: "individualTests"
                model: page.individualTests
                RowLayout {
                    objectName: "testRow" + index
                    property string testLabel: modelData.label
                    Label { text: modelData.label; Layout.preferredWidth: Units.dp(200) }
                    Button {
                        id: testButton
                        text: modelData.button
                        enabled: page.runnerAvailable
                        palette.buttonText: page.results[modelData.testCase] !== undefined
                                            ? page.results[modelData.testCase] : "black"
                        onClicked: page.runTests([modelData.testCase])
                        SequentialAnimation on palette.buttonText {
                            running: page.runningTest === modelData.testCase
                            loops: Animation.Infinite
                            ColorAnimation { to: "gold"; duration: 500 }
                            ColorAnimation { to: "black"; duration: 500 }
                        }
                    }
                }
            }

            DevicesListModifyable {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                isEmbedded: true
            }
        }
    }
}
