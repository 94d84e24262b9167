import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Extras 1.4
import QtLocation 5.15
import QtPositioning 5.15
import Material 0.3

// "Current State": where the host device is and a gauge.
Item {
    id: page
    objectName: "currentStatePage"

    height: Math.max(implicitHeight, Units.dp(600))

    PositionSource {
        id: position
        active: page.visible
        updateInterval: 5000
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Units.dp(16)
        spacing: Units.dp(16)

        // The map follows the platform's position; a computer without a
        // position source has nothing to follow, and no map is fetched.
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: position.valid
            sourceComponent: Map {
                objectName: "currentStateMap"
                plugin: Plugin { name: "osm" }
                zoomLevel: 14
                center: position.position.coordinate.isValid ? position.position.coordinate
                                                             : QtPositioning.coordinate(0, 0)
            }
            Label {
                objectName: "noPositionLabel"
                anchors.centerIn: parent
                visible: !position.valid
                text: qsTr("No position source on this computer.")
            }
        }

        CircularGauge {
            objectName: "currentStateGauge"
            Layout.preferredWidth: Units.dp(200)
            Layout.preferredHeight: Units.dp(200)
            minimumValue: 0
            maximumValue: 100
            value: 0
        }
    }
}
