import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import MagnetoCalibrationEnum 1.0

// The guided magnetometer calibration of one device: the set-up controller
// runs the steps; this dialog shows what the user has to do in each.
Dialog {
    id: dialog
    objectName: "calibrationDialog"

    property string deviceName
    property string deviceSerial

    title: qsTr("Device Calibration")
    width: Units.dp(400)
    height: Units.dp(420)
    dismissOnTap: false
    hasActions: false

    function showStep(step) {
        if (step === MagnetoCalibration.MagCalWaitUnplug) {
            status.text = qsTr("Please unplug device")
            picture.source = "qrc:/qml/images/CalibUnplug.png"
        } else if (step === MagnetoCalibration.MagCalSample) {
            status.text = qsTr("Now rotate device in every direction...")
            picture.source = "qrc:/qml/images/CalibRotate.png"
            progress.value = 0
            progress.visible = true
            sampling.restart()
        } else if (step === MagnetoCalibration.MagCalFinished) {
            status.text = qsTr("Finished!")
            picture.source = "qrc:/qml/images/CalibFinished.png"
            closeButton.text = qsTr("Done")
        }
    }

    onAboutToShow: {
        status.text = qsTr("To start calibration, press start")
        picture.source = "qrc:/qml/images/CalibInit.png"
        startButton.visible = true
        closeButton.text = qsTr("Cancel")
        progress.visible = false
        sampling.stop()
    }

    Component.onCompleted: setupController.calibrationStep.connect(showStep)
    Component.onDestruction: setupController.calibrationStep.disconnect(showStep)

    // The sampling step lasts as long as the device records; the bar shows
    // that time, then asks for the device back.
    NumberAnimation {
        id: sampling
        target: progress
        property: "value"
        from: 0
        to: 1
        duration: 30000
        onFinished: {
            status.text = qsTr("Please replug the device")
            picture.source = "qrc:/qml/images/CalibPlug.png"
            progress.visible = false
        }
    }

    Label { objectName: "calibrationDeviceLabel"; text: qsTr("Calibrating device: ") + dialog.deviceName }
    Image {
        id: picture
        objectName: "calibrationPicture"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Units.dp(250)
        height: Units.dp(210)
        fillMode: Image.PreserveAspectFit
    }
    ProgressBar { id: progress; objectName: "calibrationProgress"; width: parent.width; visible: false }
    Label { id: status; objectName: "calibrationStatus"; width: parent.width; wrapMode: Text.Wrap }
    Row {
        anchors.right: parent.right
        spacing: Units.dp(8)
        Button {
            id: closeButton
            objectName: "calibrationCloseButton"
            // Closing leaves a running calibration to go on.
            onClicked: dialog.close()
        }
        Button {
            id: startButton
            objectName: "calibrationStartButton"
            text: qsTr("Start")
            onClicked: {
                visible = false
                setupController.startMagCalibration(dialog.deviceSerial)
            }
        }
    }
}
