import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// An arrow along +y from the origin (below it for a negative length), over a
// thin axis line of twice maxLength centred on the origin.
Entity {
    id: arrow

    property Material material
    property real length: 10
    property real maxLength: 10
    property real radius: 1

    Entity {
        objectName: "shaft"
        enabled: arrow.length !== 0
        CylinderMesh {
            id: shaft
            radius: arrow.radius
            length: Math.abs(arrow.length)
            slices: 16
        }
        Transform {
            id: shaftPlace
            translation: Qt.vector3d(0, arrow.length / 2, 0)
        }
        components: [shaft, arrow.material, shaftPlace]
    }
    Entity {
        CylinderMesh {
            id: axisLine
            radius: arrow.radius / 5
            length: 2 * arrow.maxLength
            slices: 8
        }
        components: [axisLine, arrow.material]
    }
}
