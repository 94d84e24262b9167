import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import ".."

// A limb segment drawn with a mesh. The mesh has its own placement inside the
// segment; segmentEndRotation turns the segment's far end once more.
Entity {
    id: segment

    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    property vector3d translation: Qt.vector3d(0, 0, 0)
    property real scale: 1
    property real segmentLength: 20
    property url source: "qrc:/qml/3dModels/leftFoot.obj"
    property real innerRotateX: 0
    property real innerRotateY: 0
    property real innerRotateZ: 0
    property vector3d innerTranslate: Qt.vector3d(0, 0, 0)
    property quaternion segmentEndRotation: Qt.quaternion(1, 0, 0, 0)
    readonly property vector3d segmentEndPoint: helper.addVectors(
        helper.rotateVectorByQuaternion(
            helper.rotateVectorByQuaternion(Qt.vector3d(-segmentLength, 0, 0), rotation), segmentEndRotation),
        translation)

    Transform {
        id: placement
        rotation: segment.rotation
        translation: segment.translation
        scale: segment.scale
    }
    components: [placement]
    MaterialCollection { id: materials }

    Entity {
        Mesh { id: limb; source: segment.source }
        Transform {
            id: inner
            rotationX: segment.innerRotateX
            rotationY: segment.innerRotateY
            rotationZ: segment.innerRotateZ
            translation: segment.innerTranslate
            scale: 5
        }
        components: [limb, materials.blue, inner]
    }
}
