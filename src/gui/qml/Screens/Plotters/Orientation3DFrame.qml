import QtQuick 2.15
import QtQuick.Scene3D 2.14
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import Material 0.3

// The frame of a 3-D view: a scene of 16:9 in the plot row, drawn on a blue
// background at 20 % opacity. The view gives its entities as "scene"; its
// camera is one of them (a camera outside the scene tree films nothing).
ResizablePlotterItem {
    id: frame

    property alias scene: root.data
    property Camera camera
    property color background: Qt.rgba(0, 0, 1, 0.2)

    width: Units.dp(16 * 34)
    height: (showHeader ? Units.dp(32) : 0) + (expanded ? Units.dp(9 * 34) : 0)

    Scene3D {
        objectName: "scene3d"
        anchors.fill: parent
        aspects: ["input", "logic"]
        cameraAspectRatioMode: Scene3D.UserAspectRatio

        Entity {
            id: root
            components: [
                RenderSettings {
                    activeFrameGraph: ForwardRenderer {
                        camera: frame.camera
                        clearColor: frame.background
                    }
                }
            ]
        }
    }
}
