import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

Controls.ProgressBar {
    property alias minimumValue: bar.from
    property alias maximumValue: bar.to

    id: bar
}
