import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import ".."

// A limb segment drawn as a box from its joint (the origin) to -segmentLength
// along x. segmentEndPoint is its far end in scene coordinates, where the next
// segment of the limb attaches.
Entity {
    id: segment

    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    property vector3d translation: Qt.vector3d(0, 0, 0)
    property real scale: 1
    property real segmentLength: 20
    readonly property vector3d segmentEndPoint:
        helper.addVectors(helper.rotateVectorByQuaternion(Qt.vector3d(-segmentLength, 0, 0), rotation), translation)

    Transform {
        id: placement
        rotation: segment.rotation
        translation: segment.translation
        scale: segment.scale
    }
    components: [placement]

    Entity {
        CuboidMesh {
            id: box
            xExtent: segment.segmentLength
            yExtent: 5
            zExtent: 5
        }
        GreyMaterial { id: grey }
        Transform { id: offset; translation: Qt.vector3d(-segment.segmentLength / 2, 0, 0) }
        components: [box, grey, offset]
    }
}
