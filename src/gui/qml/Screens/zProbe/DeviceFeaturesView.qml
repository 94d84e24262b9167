import QtQuick 2.15
import Material 0.3

// The 32 feature bits of one online device as check boxes.
Column {
    id: view

    property string serial
    property int features: 0

    Repeater {
        model: 32
        CheckBox {
            id: box
            height: Units.dp(32)
            checked: (view.features & (1 << index)) !== 0
            onClicked: {
                setupController.setDeviceFeature(view.serial, index, checked)
                setupController.storeSettings(view.serial)
                // Show the device's value again, not the click.
                checked = Qt.binding(function () { return (view.features & (1 << index)) !== 0 })
                setupController.requestDeviceStateQml(view.serial)
            }
        }
    }
}
