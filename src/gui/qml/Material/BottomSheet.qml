import QtQuick 2.15

// Panel sliding up from the bottom edge.
EdgePanel {
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
}
