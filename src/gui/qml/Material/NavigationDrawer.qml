import QtQuick 2.15

// Side panel sliding in from the left edge.
EdgePanel {
    edge: Qt.LeftEdge
    width: Math.min(Units.dp(320), (parent ? parent.width : Units.dp(400)) - Units.dp(56))
    height: parent ? parent.height : 0
}
