import Qt3D.Extras 2.12

// The grey of the device body and the limb segments; alpha is there for see-through variants.
PhongAlphaMaterial {
    ambient: Qt.rgba(0, 0, 0, 1)
    diffuse: Qt.rgba(0.5, 0.5, 0.5, 1)
    specular: Qt.rgba(0.5, 0.5, 0.5, 1)
    shininess: 0.3
    alpha: 1
}
