import QtQuick 2.15
import QtQuick.Window 2.15

// Larger than any screen the tests run on.
Window {
    width: 4000; height: 3000; visible: true
    Text { text: "Visualisation" }
}
