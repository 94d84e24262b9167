import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// "Set up place": size, payload, round time, statistics and radio
// configuration of a place; the menus remember the last choice.
Dialog {
    id: dialog

    property string placeID: ""
    readonly property var places: typeof kitModel.Places !== "undefined" ? kitModel.Places : null
    property string setupResult: ""

    objectName: "placeSetupDialog"
    title: qsTr("Set up place")
    width: Units.dp(400)

    function storedIndex(key) {
        var value = Number(helper.getSetting(key))
        return isFinite(value) && value >= 0 ? value : 0
    }

    // An empty size field keeps the place's current value.
    function sizeValue(text, current) {
        var value = Number(text)
        return text === "" || !isFinite(value) || value <= 0 ? current : value
    }

    onAboutToShow: {
        payload.selectedIndex = storedIndex("Network/lastPayloadSelect")
        roundTime.selectedIndex = storedIndex("Network/lastDecaRoundTimeIndex")
        config.selectedIndex = storedIndex("Network/lastDecaMode")
        stats.checked = places ? !!places.getDataByID(placeID, "PlaceRecordUWBStats") : false
        setupResult = ""
    }

    onAccepted: {
        if (!places)
            return
        var size = places.getDataByID(placeID, "PlaceSize") || { width: 0, height: 0 }
        places.setDataByID(placeID, Qt.size(sizeValue(widthField.text, size.width), sizeValue(heightField.text, size.height)),
                           "PlaceSize")
        places.setDataByID(placeID, config.selectedIndex, "PlaceConfig")
        places.setDataByID(placeID, roundTime.selectedIndex, "PlaceRoundTime")
        places.setDataByID(placeID, stats.checked, "PlaceRecordUWBStats")
        places.setDataByID(placeID, payload.selectedIndex, "PlacePayload")
    }

    GridLayout {
        width: parent.width
        columns: 2
        Label { text: qsTr("Place width: ") }
        TextField { id: widthField; validator: DoubleValidator { bottom: 0 } }
        Label { text: qsTr("Place height: ") }
        TextField { id: heightField; validator: DoubleValidator { bottom: 0 } }
        Label { text: qsTr("Payload: ") }
        MenuField {
            id: payload
            // Further payloads come with the team-sport set-up.
            model: ["0: No Payload"]
            onItemSelected: helper.setSetting("Network/lastPayloadSelect", index)
        }
        Label { text: qsTr("Round Time") }
        MenuField {
            id: roundTime
            model: ["0: 20Hz", "1: 25Hz", "2: 30Hz", "3: 40Hz"]
            onItemSelected: helper.setSetting("Network/lastDecaRoundTimeIndex", index)
        }
        CheckBox { id: stats; objectName: "placeStatsCheck"; text: qsTr("Record Anchor UWB Stats"); Layout.columnSpan: 2 }
        Label { text: qsTr("Deca Config") }
        MenuField {
            id: config
            // Further radio configurations come with the team-sport set-up.
            model: [" 0: 110_64_2k_CH1"]
            onItemSelected: helper.setSetting("Network/lastDecaMode", index)
        }
        Button {
            objectName: "setupPlaceButton"
            text: qsTr("Setup Place")
            enabled: typeof setupController.setupPlace === "function" && dialog.setupResult !== "..."
            // The anchors answer later: "OK" once every one acknowledged its set-up.
            onClicked: {
                dialog.setupResult = "..."
                if (!setupController.setupPlace(dialog.placeID))
                    dialog.setupResult = "Fail"
            }
        }
        Label {
            objectName: "setupPlaceResult"
            text: dialog.setupResult
            color: dialog.setupResult === "OK" ? "green" : dialog.setupResult === "..." ? "grey" : "red"
        }
        Connections {
            target: typeof setupController.placeSetupFinished !== "undefined" ? setupController : null
            ignoreUnknownSignals: true
            function onPlaceSetupFinished(placeID, ok) {
                if (placeID === dialog.placeID)
                    dialog.setupResult = ok ? "OK" : "Fail"
            }
        }
    }
}
