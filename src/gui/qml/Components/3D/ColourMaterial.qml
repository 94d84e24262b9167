import Qt3D.Extras 2.12

// A dot, text or arrow colour: black ambient, the diffuse and specular of the standard table.
PhongMaterial {
    property color base: "white"
    ambient: Qt.rgba(0, 0, 0, 1)
    diffuse: base
    specular: Qt.rgba(Math.min(1, base.r * 2), Math.min(1, base.g * 2), Math.min(1, base.b * 2), 1)
    shininess: 0.3
}
