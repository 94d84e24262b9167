import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A message of many lines at the bottom while a dialog's lower edge covers its first line: a
// small part of the message's height, but a line of it the user cannot read.
Window {
    id: window
    width: 400; height: 300; visible: true
    Snackbar {
        id: snackbar
        text: "Pebblo 8e89: the track list could not be stored. Pebblo 571a: the track list could not be "
              + "stored. Pebblo e9e7: the track list could not be stored. Pebblo 9fac: the track list could "
              + "not be stored. Pebblo 7f44: the track list could not be stored. Pebblo 8076: the track "
              + "list could not be stored."
    }
    Popup {
        modal: true; x: 100; y: 10; width: 200; visible: true
        // Down to a line's height into the message.
        height: snackbar.y + 16 + 20 - y
        contentItem: Text { text: "Upload incomplete"; wrapMode: Text.Wrap }
    }
}
