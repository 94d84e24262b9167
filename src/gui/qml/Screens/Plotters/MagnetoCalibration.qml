import QtQuick 2.15
import QtDataVisualization 1.2
import Material 0.3
import TrackEnum 1.0

// Magnetometer readings as three point clouds: ideal (red), raw (blue) and
// calibrated (green). The page fills the series through the plotting back end.
ResizablePlotterItem {
    id: view

    readonly property var seriesList: [idealSeries, rawSeries, calibratedSeries]

    width: Units.dp(16 * 34)
    height: (showHeader ? Units.dp(32) : 0) + (expanded ? Units.dp(9 * 34) : 0)

    function showCloud(series, shown) {
        if (shown)
            graph.addSeries(series)
        else
            graph.removeSeries(series)
    }

    Scatter3DSeries {
        id: idealSeries
        objectName: "idealSeries"
        name: qsTr("Ideal")
        baseColor: "red"
        mesh: Abstract3DSeries.MeshMinimal
        visible: idealBox.checked
    }
    Scatter3DSeries {
        id: rawSeries
        objectName: "rawSeries"
        name: qsTr("Raw")
        baseColor: "blue"
        mesh: Abstract3DSeries.MeshMinimal
    }
    Scatter3DSeries {
        id: calibratedSeries
        objectName: "calibratedSeries"
        name: qsTr("Calibrated")
        baseColor: "green"
        mesh: Abstract3DSeries.MeshMinimal
    }

    Scatter3D {
        id: graph
        objectName: "scatterGraph"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: boxes.top }
        aspectRatio: 1
        shadowQuality: AbstractGraph3D.ShadowQualityNone
        scene.activeCamera.cameraPreset: Camera3D.CameraPresetIsometricRightHigh
        scene.activeCamera.zoomLevel: 150
        seriesList: [idealSeries, rawSeries, calibratedSeries]
    }

    Row {
        id: boxes
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: Units.dp(8) }
        CheckBox {
            id: idealBox
            objectName: "idealBox"
            text: qsTr("Ideal")
            checked: true
            onCheckedChanged: view.showCloud(idealSeries, checked)
        }
        CheckBox {
            objectName: "rawBox"
            text: qsTr("Raw")
            checked: true
            onCheckedChanged: view.showCloud(rawSeries, checked)
        }
        CheckBox {
            objectName: "calibratedBox"
            text: qsTr("Calibrated")
            checked: true
            onCheckedChanged: view.showCloud(calibratedSeries, checked)
        }
    }

    Component.onCompleted: {
        if (typeof registerXYZseries !== "function")
            return
        registerXYZseries(view, idealSeries, TrackIDs.MAG_X_IDEAL, TrackIDs.MAG_Y_IDEAL, TrackIDs.MAG_Z_IDEAL)
        registerXYZseries(view, rawSeries, TrackIDs.MPU9250_MAG_X_RAW, TrackIDs.MPU9250_MAG_Y_RAW,
                          TrackIDs.MPU9250_MAG_Z_RAW)
        registerXYZseries(view, calibratedSeries, TrackIDs.MAG_X_COMP, TrackIDs.MAG_Y_COMP, TrackIDs.MAG_Z_COMP)
    }
}
