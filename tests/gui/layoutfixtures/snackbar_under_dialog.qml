import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A message at the bottom while a tall dialog is open over it.
Window {
    width: 400; height: 300; visible: true
    Snackbar { text: "Pebblo 8e89: the track list could not be stored" }
    Popup {
        modal: true; x: 100; y: 10; width: 200; height: 280; visible: true
        contentItem: Text { text: "Upload incomplete"; wrapMode: Text.Wrap }
    }
}
