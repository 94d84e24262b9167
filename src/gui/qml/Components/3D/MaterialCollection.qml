import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12

// The standard materials of the 3D scenes; draws nothing itself.
Entity {
    property Material white: PhongMaterial {
        ambient: Qt.rgba(0, 0, 0, 1)
        diffuse: Qt.rgba(1, 1, 1, 1)
        specular: Qt.rgba(1, 1, 1, 1)
        shininess: 0.3
    }
    property Material red: PhongMaterial {
        ambient: Qt.rgba(0.5, 0, 0, 1)
        diffuse: Qt.rgba(0.5, 0, 0, 1)
        specular: Qt.rgba(1, 0, 0, 1)
        shininess: 0.3
    }
    property Material green: PhongMaterial {
        ambient: Qt.rgba(0, 0.5, 0, 1)
        diffuse: Qt.rgba(0, 0.5, 0, 1)
        specular: Qt.rgba(0, 1, 0, 1)
        shininess: 0.3
    }
    property Material blue: PhongMaterial {
        ambient: Qt.rgba(0, 0, 0.5, 1)
        diffuse: Qt.rgba(0, 0, 0.5, 1)
        specular: Qt.rgba(0, 0, 1, 1)
        shininess: 0.3
    }
}
