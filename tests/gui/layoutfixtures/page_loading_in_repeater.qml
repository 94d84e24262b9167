import QtQuick 2.15
import QtQuick.Window 2.15

// Pages in a Repeater, each made in the background as the main window's page
// areas make theirs: a page shows (half made) before its Loader is ready.
Window {
    width: 400; height: 300; visible: true
    Repeater {
        model: 1
        Loader {
            objectName: "pageLoader"
            width: 400; height: 300
            asynchronous: true
            sourceComponent: Column {
                Repeater {
                    model: 400
                    Text { text: "Row " + index; font.pixelSize: 12 }
                }
            }
        }
    }
}
