import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import ".."

// A foot for the goniometry view, placed by the foot sensor's orientation.
Entity {
    id: foot

    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    property vector3d translation: Qt.vector3d(0, 0, 0)
    property real scale: 0.2

    Transform {
        id: placement
        rotation: foot.rotation
        translation: foot.translation
        scale: foot.scale
    }
    components: [placement]

    Entity {
        Mesh { id: footMesh; source: "qrc:/qml/3dModels/Foot.obj" }
        GreyMaterial { id: grey }
        Transform { id: turn; rotation: fromAxisAndAngle(Qt.vector3d(0, 0, 1), -90) }
        components: [footMesh, grey, turn]
    }
}
