import QtQuick 2.15
import QtQuick.Controls.Material 2.15 as Style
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
        { label: qsTr("VELOR BigData"), button: qsTr("Test"), testCase: tcBigDataVELOR },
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
    // The combined sequence while it runs and after: its tests, how many ended, which failed.
    property var sequence: []
    property int sequenceDone: 0
    property var sequenceFailed: []
    readonly property bool sequenceRunning: sequence.length > 0 && sequenceDone < sequence.length

    function testName(testCase) {
        for (var i = 0; i < individualTests.length; ++i) {
            if (individualTests[i].testCase === testCase)
                return individualTests[i].label.trim()
        }
        return String(testCase)
    }

    function runTests(list) {
        if (!runnerAvailable)
            return
        for (var i = 0; i < list.length; ++i)
            testController.scheduleNewTestCase(list[i])
        testController.startTesting()
    }

    function runSequence() {
        sequence = combinedSequence
        sequenceDone = 0
        sequenceFailed = []
        runTests(combinedSequence)
    }

    function testResult(testCase, result) {
        if (result === resultRunning) {
            runningTest = testCase
            return
        }
        if (runningTest === testCase)
            runningTest = 0
        var copy = results
        copy[testCase] = result === resultPass ? "yellowgreen" : "red"
        results = copy
        if (sequenceRunning && sequence[sequenceDone] === testCase) {
            if (result !== resultPass)
                sequenceFailed = sequenceFailed.concat([testName(testCase)])
            sequenceDone += 1
        }
    }

    readonly property string sequenceText: {
        if (sequence.length === 0)
            return ""
        if (sequenceRunning)
            return qsTr("Running %1 (%2 of %3)").arg(runningTest > 0 ? testName(runningTest) : testName(sequence[sequenceDone]))
                                               .arg(sequenceDone + 1).arg(sequence.length)
        return sequenceFailed.length === 0 ? qsTr("All %1 tests passed").arg(sequence.length)
                                           : qsTr("Failed: %1").arg(sequenceFailed.join(", "))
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
                // Nothing is chosen until the user picks: each menu says what it asks for.
                MenuField {
                    id: featureMenu
                    objectName: "featureMenu"
                    Layout.preferredWidth: Units.dp(260)
                    maxVisibleItems: 20
                    selectedIndex: -1
                    model: {
                        var names = []
                        for (var i = 0; i < 32; ++i)
                            names.push(i + ": " + String(helper.featureIndexToString(i)).replace("FEATURE_", ""))
                        return names
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: featureMenu.selectedIndex < 0
                        text: qsTr("Choose a feature")
                        color: Theme.light.hintColor
                    }
                }
                MenuField {
                    id: valueMenu
                    objectName: "featureValueMenu"
                    Layout.preferredWidth: Units.dp(140)
                    selectedIndex: -1
                    model: ["false", "true"]
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: valueMenu.selectedIndex < 0
                        text: qsTr("Choose a value")
                        color: Theme.light.hintColor
                    }
                }
                Button {
                    objectName: "setFeatureButton"
                    text: qsTr("Set")
                    enabled: featureMenu.selectedIndex >= 0 && valueMenu.selectedIndex >= 0
                    onClicked: setupController.setFeature(featureMenu.selectedIndex, valueMenu.selectedIndex)
                }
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
                    enabled: page.runnerAvailable && !page.sequenceRunning
                    onClicked: page.runSequence()
                }
            }
            // The sequence's progress, then its verdict.
            RowLayout {
                objectName: "sequenceState"
                visible: page.sequence.length > 0
                Layout.fillWidth: true
                ProgressBar {
                    objectName: "sequenceProgress"
                    Layout.preferredWidth: Units.dp(200)
                    from: 0
                    to: Math.max(1, page.sequence.length)
                    value: page.sequenceDone
                }
                Label {
                    objectName: "sequenceText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: page.sequenceText
                    color: page.sequenceRunning ? Theme.light.textColor
                                                : page.sequenceFailed.length === 0 ? "green" : "red"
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
                        objectName: "testButton" + modelData.testCase
                        text: modelData.button
                        enabled: page.runnerAvailable
                        // The style draws the text in its foreground colour: the result shows there.
                        readonly property color resultColour: page.results[modelData.testCase] !== undefined
                                                              ? page.results[modelData.testCase] : "black"
                        property color pulse: "black"
                        Style.Material.foreground: page.runningTest === modelData.testCase ? pulse : resultColour
                        onClicked: page.runTests([modelData.testCase])
                        SequentialAnimation on pulse {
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
