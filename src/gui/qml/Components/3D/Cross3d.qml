import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// Three arrows from a white sphere whose lengths follow a vector value:
// red along +x, green along +y, blue along +z.
Entity {
    id: cross

    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    property vector3d translation: Qt.vector3d(0, 0, 0)
    property real xLength: 1
    property real yLength: 1
    property real zLength: 1
    property real valueScale: 10

    onXLengthChanged: console.debug("Sensor Cross value: " + xLength + " valueScale: " + valueScale)

    Transform {
        id: placement
        rotation: cross.rotation
        translation: cross.translation
    }
    SphereMesh { id: centre; radius: 2 }
    ColourMaterial { id: whiteCentre; base: Qt.rgba(0.8, 0.8, 0.8, 1) }
    ColourMaterial { id: red; base: Qt.rgba(0.5, 0, 0, 1) }
    ColourMaterial { id: green; base: Qt.rgba(0, 0.5, 0, 1) }
    ColourMaterial { id: blue; base: Qt.rgba(0, 0, 0.5, 1) }
    components: [centre, whiteCentre, placement]

    Arrow {
        objectName: "xArrow"
        material: red
        length: cross.xLength * cross.valueScale
        components: [Transform { rotation: fromAxisAndAngle(Qt.vector3d(0, 0, 1), -90) }]
    }
    Arrow {
        objectName: "yArrow"
        material: green
        length: cross.yLength * cross.valueScale
    }
    Arrow {
        objectName: "zArrow"
        material: blue
        length: cross.zLength * cross.valueScale
        components: [Transform { rotation: fromAxisAndAngle(Qt.vector3d(1, 0, 0), 90) }]
    }
}
