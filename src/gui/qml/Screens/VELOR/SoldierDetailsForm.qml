import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import VelorKitAttributeEnum 1.0
import SoldierValueSourceEnum 1.0

// "Soldier Details": the person data of one kit in a measurement. Empty
// fields write nothing; any change sends the kit back to be processed again.
Dialog {
    id: dialog
    objectName: "soldierDetails"

    property string selectedKitID
    property var activeMeasurement: null
    property string storedGender
    property bool cleared: false
    // The rows' labels share one width, that of the longest in the screens' language.
    property real labelWidth: Units.dp(160)
    // The person values come from the edition's kit model.
    readonly property bool available: typeof kitInMeasurementModel.getAge === "function"

    title: qsTr("Soldier Details")
    width: Math.max(Units.dp(400), implicitWidth)
    dismissOnTap: false
    negativeButtonText: qsTr("Cancel")
    positiveButtonText: qsTr("Ok")

    readonly property var rows: [
        { label: qsTr("Age"), unit: qsTr("years"), bottom: 10, top: 120, attribute: VelorKitAttribute.ATTR_AGE, getter: "getAge", clearable: false },
        { label: qsTr("Weight"), unit: qsTr("kg"), bottom: 10, top: 200, attribute: VelorKitAttribute.ATTR_WEIGHT, getter: "getWeight", clearable: false },
        { label: qsTr("Size"), unit: qsTr("cm"), bottom: 100, top: 250, attribute: VelorKitAttribute.ATTR_HEIGHT, getter: "getHeight", clearable: false },
        { label: qsTr("Minumum Heart Rate"), unit: qsTr("bpm"), bottom: 0, top: 250, attribute: VelorKitAttribute.ATTR_RESTING_HR_USER, getter: "getRestingHR", clearable: true },
        { label: qsTr("Maximum Heart Rate"), unit: qsTr("bpm"), bottom: 0, top: 250, attribute: VelorKitAttribute.ATTR_MAX_HEART_RATE_USER, getter: "getMaxHR", clearable: true }
    ]

    function value(getter) {
        if (!available)
            return { source: -1, value: "" }
        return kitInMeasurementModel[getter](selectedKitID)
    }
    function sourceText(source) {
        switch (source) {
        case SoldierValueSource.VALUE_DEFAULT: return qsTr("default value")
        case SoldierValueSource.VALUE_SYSTEM: return qsTr("system value")
        case SoldierValueSource.VALUE_USER: return qsTr("user value")
        default: return qsTr("unknown source")
        }
    }

    onAboutToShow: {
        cleared = false
        storedGender = String(kitInMeasurementModel.getKitAttributeQML(selectedKitID, VelorKitAttribute.ATTR_GENDER))
        male.checked = storedGender === "male"
        female.checked = storedGender === "female"
        for (var i = 0; i < fields.count; ++i)
            fields.itemAt(i).reload()
    }

    onAccepted: {
        var changed = cleared
        var gender = male.checked ? "male" : female.checked ? "female" : storedGender
        if (gender !== storedGender) {
            kitInMeasurementModel.setKitAttributeQML(selectedKitID, VelorKitAttribute.ATTR_GENDER, gender)
            changed = true
        }
        for (var i = 0; i < fields.count; ++i) {
            var text = fields.itemAt(i).text
            if (text !== "") {
                kitInMeasurementModel.setKitAttributeQML(selectedKitID, rows[i].attribute, text)
                changed = true
            }
        }
        if (changed && typeof kitInMeasurementModel.resetKitProcessed === "function")
            kitInMeasurementModel.resetKitProcessed(selectedKitID)
    }

    Label {
        visible: !dialog.available
        color: "red"
        text: qsTr("Person values are not available in this build.")
    }
    GridLayout {
        width: parent.width
        columns: 3
        Label { text: qsTr("Gender") }
        RowLayout {
            ExclusiveGroup { id: genderGroup }
            RadioButton { id: male; text: qsTr("Male"); exclusiveGroup: genderGroup }
            RadioButton { id: female; text: qsTr("Female"); exclusiveGroup: genderGroup }
        }
        Item { width: 1; height: 1 }
    }
    Repeater {
        id: fields
        model: dialog.rows
        RowLayout {
            width: parent.width
            property alias text: input.text
            property var current: ({ source: -1, value: "" })
            function reload() {
                current = dialog.value(modelData.getter)
                input.text = ""
                helper.text = dialog.sourceText(current.source)
            }
            Label {
                id: rowLabel
                Layout.preferredWidth: dialog.labelWidth
                text: modelData.label
                Component.onCompleted: dialog.labelWidth = Math.max(dialog.labelWidth, implicitWidth)
            }
            TextField {
                id: input
                objectName: "soldierField" + index
                Layout.preferredWidth: Units.dp(50)
                placeholderText: current.value !== undefined ? String(current.value) : ""
                validator: IntValidator { bottom: modelData.bottom; top: modelData.top }
                onTextEdited: helper.text = dialog.sourceText(SoldierValueSource.VALUE_USER)
            }
            Label { id: helper; style: "caption"; color: "grey" }
            Label { Layout.fillWidth: true; text: modelData.unit }
            IconButton {
                visible: modelData.clearable && current.source === SoldierValueSource.VALUE_USER
                iconName: "navigation/close"
                onClicked: {
                    kitInMeasurementModel.setKitAttributeQML(dialog.selectedKitID, modelData.attribute, "")
                    dialog.cleared = true
                    reload()
                }
            }
        }
    }
}
