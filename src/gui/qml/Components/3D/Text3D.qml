import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// Extruded text lying in the x-z plane, facing +y. It takes the scene's own
// "whiteMaterial", so every scene that places texts defines one.
Entity {
    id: label

    property real x: 0
    property real y: 0
    property real z: 0
    property string text: "3D text"

    ExtrudedTextMesh {
        id: letters
        text: label.text
        depth: 1
    }
    Transform {
        id: place
        translation: Qt.vector3d(label.x, label.y, label.z)
        rotation: fromAxisAndAngle(Qt.vector3d(1, 0, 0), -90)
        scale: 2
    }
    components: [letters, whiteMaterial, place]
}
