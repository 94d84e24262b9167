import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Material 0.3

// The main window of an edition whose screens this build does not hold: it
// names the edition and says so, instead of leaving the program without a
// window.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    title: helper.nameHostSoftware()
    visible: true
    width: Math.min(Units.dp(1000), Screen.width)
    height: Math.min(Units.dp(700), Screen.height)

    initialPage: Page {
        objectName: "mainPage"
        title: mainWindow.title.length > 0 ? mainWindow.title : helper.getAppCodeName()

        ColumnLayout {
            anchors.centerIn: parent
            spacing: Units.dp(16)

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "action/info_outline"
                size: Units.dp(48)
                color: Theme.light.iconColor
            }
            Label {
                objectName: "notAvailableText"
                Layout.alignment: Qt.AlignHCenter
                style: "title"
                text: qsTr("The %1 screens are not available in this build.").arg(helper.getAppCodeName())
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                color: Theme.light.subTextColor
                text: qsTr("Version %1").arg(helper.buildDateHostSoftware())
            }
        }
    }
}
