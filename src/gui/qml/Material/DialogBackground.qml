import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Controls.Material.impl 2.15

// The background of a dialog. The style's own draws its shadow through a
// shader effect, which the software renderer cannot run: the whole layered
// background then stays unpainted and only the title's band shows. There the
// shadow gives way to a thin outline.
Rectangle {
    id: background

    property int elevation: 24
    readonly property bool shaderEffects: GraphicsInfo.api !== GraphicsInfo.Software

    radius: 2
    color: Material.dialogColor
    border.width: shaderEffects ? 0 : 1
    border.color: Material.dividerColor
    layer.enabled: shaderEffects && elevation > 0
    layer.effect: ElevationEffect {
        elevation: background.elevation
    }
}
