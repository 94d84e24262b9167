import QtQuick 2.15
import QtQuick.Window 2.15
import Material 0.3

// The start-up picture of the edition.
Window {
    id: splash

    property int timeoutInterval: 2000
    signal timeout

    title: "Splash Window"
    flags: Qt.SplashScreen
    modality: Qt.ApplicationModal
    color: "transparent"
    width: picture.implicitWidth
    height: picture.implicitHeight
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    visible: true

    Image {
        id: picture
        source: "Screens/" + helper.getAppCodeName() + "/splash_" + helper.getAppCodeName() + ".png"
        MouseArea { anchors.fill: parent; onClicked: splash.timeout() }
    }
    Label {
        x: 50
        y: picture.height - 50 - height
        style: "dialog"
        text: helper.nameHostSoftware()
    }
    Timer {
        interval: splash.timeoutInterval
        running: true
        // close(), not hiding: a closed window lets the application end when
        // the main window was closed before the splash time ran out.
        onTriggered: {
            splash.close()
            splash.timeout()
        }
    }
}
