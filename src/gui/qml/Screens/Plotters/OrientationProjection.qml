import QtQuick 2.15

// Where the orientation points in the horizontal plane: the x axis turned by
// the orientation, flattened and drawn ten units from the centre. It follows
// the page's magnetometer orientation signal.
SingleValue3D {
    id: view

    title: qsTr("Orientation Projection")

    function newValue(q, sensorInput, earthInput) {
        var turned = helper.rotateVectorByQuaternion(Qt.vector3d(10, 0, 0), q)
        var flat = Qt.vector3d(turned.x, 0, turned.z)
        // Pointing (nearly) straight up or down leaves no horizontal direction: stretching the
        // rounding remainder to length 10 would throw the dot to a random side.
        value = flat.length() < 1e-3 ? Qt.vector3d(0, 0, 0) : helper.normVectorLength(flat, 10)
    }

    Component.onCompleted: {
        if (typeof plotterController !== "undefined" && plotterController)
            plotterController.newMagOrientation.connect(newValue)
    }
    Component.onDestruction: {
        if (typeof plotterController !== "undefined" && plotterController)
            plotterController.newMagOrientation.disconnect(newValue)
    }
}
