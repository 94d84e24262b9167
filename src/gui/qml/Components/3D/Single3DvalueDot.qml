import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// One sphere at (x, y, z); its four colours are offered to whoever places it.
Entity {
    id: dot

    property real x: 0
    property real y: 0
    property real z: 0
    property real radius: 1
    property Material material: white
    readonly property Material white: whiteMaterial
    readonly property Material red: redMaterial
    readonly property Material green: greenMaterial
    readonly property Material blue: blueMaterial

    ColourMaterial { id: whiteMaterial; base: Qt.rgba(1, 1, 1, 1) }
    ColourMaterial { id: redMaterial; base: Qt.rgba(0.5, 0, 0, 1) }
    ColourMaterial { id: greenMaterial; base: Qt.rgba(0, 0.5, 0, 1) }
    ColourMaterial { id: blueMaterial; base: Qt.rgba(0, 0, 0.5, 1) }
    SphereMesh { id: sphere; radius: dot.radius }
    Transform { id: place; translation: Qt.vector3d(dot.x, dot.y, dot.z) }
    components: [sphere, dot.material, place]
}
