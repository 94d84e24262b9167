import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// The sensor device's housing, turned by the measured orientation. The
// optional normal dots are children of the device, so they turn with it.
Entity {
    id: device

    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    property vector3d translation: Qt.vector3d(0, 0, 0)
    property real scale: 1
    property real normalRadius: 5
    property bool showNormalDots: false

    Transform {
        id: placement
        rotation: device.rotation
        translation: device.translation
        scale: device.scale
    }
    Mesh {
        id: housing
        source: "qrc:/qml/3dModels/Pebblo.obj"
    }
    GreyMaterial { id: grey }
    components: [housing, grey, placement]

    SphereMesh { id: dotMesh; radius: device.normalRadius }
    ColourMaterial { id: redDot; base: Qt.rgba(0.5, 0, 0, 1) }
    ColourMaterial { id: greenDot; base: Qt.rgba(0, 0.5, 0, 1) }
    ColourMaterial { id: blueDot; base: Qt.rgba(0, 0, 0.5, 1) }

    Entity {
        objectName: "normalDots"
        enabled: device.showNormalDots
        Transform { id: atX; translation: Qt.vector3d(25, 0, 0) }
        Transform { id: atY; translation: Qt.vector3d(0, 25, 0) }
        Transform { id: atZ; translation: Qt.vector3d(0, 0, 25) }
        Entity { components: [dotMesh, redDot, atX] }
        Entity { components: [dotMesh, greenDot, atY] }
        Entity { components: [dotMesh, blueDot, atZ] }
    }
}
