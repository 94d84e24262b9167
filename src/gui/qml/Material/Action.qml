import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// A command shown in an action bar, a menu or a button. "name" is the label;
// "text" follows it unless set.
Controls.Action {
    property string name
    property string iconName
    property bool visible: true

    text: name
}
