import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// Marks the axes: white at the origin, red, green and blue ten units out on x, y and z.
Entity {
    SphereMesh { id: dot; radius: 1 }
    ColourMaterial { id: white; base: Qt.rgba(1, 1, 1, 1) }
    ColourMaterial { id: red; base: Qt.rgba(0.5, 0, 0, 1) }
    ColourMaterial { id: green; base: Qt.rgba(0, 0.5, 0, 1) }
    ColourMaterial { id: blue; base: Qt.rgba(0, 0, 0.5, 1) }
    Transform { id: atX; translation: Qt.vector3d(10, 0, 0) }
    Transform { id: atY; translation: Qt.vector3d(0, 10, 0) }
    Transform { id: atZ; translation: Qt.vector3d(0, 0, 10) }
    Entity { components: [dot, white] }
    Entity { components: [dot, red, atX] }
    Entity { components: [dot, green, atY] }
    Entity { components: [dot, blue, atZ] }
}
