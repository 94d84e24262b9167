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
        // The fields show the current size; emptied, they keep it.
        var size = places ? places.getDataByID(placeID, "PlaceSize") : null
        widthField.text = size ? String(size.width) : ""
        heightField.text = size ? String(size.height) : ""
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
        TextField { id: widthField; objectName: "placeWidthField"; validator: DoubleValidator { bottom: 0 } }
        Label { text: qsTr("Place height: ") }
        TextField { id: heightField; objectName: "placeHeightField"; validator: DoubleValidator { bottom: 0 } }
        Label { text: qsTr("Payload: ") }
        MenuField {
            id: payload
            // Further payloads come with the team-sport set-up.
            model: [qsTr("0: No Payload")]
            onItemSelected: helper.setSetting("Network/lastPayloadSelect", index)
        }
        Label { text: qsTr("Round Time") }
        MenuField {
            id: roundTime
            model: dialog.places ? dialog.places.RoundTimeNames : []
            onItemSelected: helper.setSetting("Network/lastDecaRoundTimeIndex", index)
        }
        CheckBox { id: stats; objectName: "placeStatsCheck"; text: qsTr("Record Anchor UWB Stats"); Layout.columnSpan: 2 }
        Label { text: qsTr("Deca Config") }
        MenuField {
            id: config
            model: dialog.places ? dialog.places.ConfigNames : []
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
            // The outcome is kept in English ("OK", "Fail") and shown in the screens' language.
            text: dialog.setupResult === "OK" ? qsTr("OK") : dialog.setupResult === "Fail" ? qsTr("Fail")
                                                                                          : dialog.setupResult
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

    // Each anchor's answers while the set-up runs: a silent one shows at once.
    Flow {
        width: parent.width
        spacing: Units.dp(12)
        Repeater {
            model: dialog.setupResult !== "" && typeof setupController.placeSetupAnchors !== "undefined"
                   ? setupController.placeSetupAnchors : []
            Label {
                objectName: "anchorSetupProgress_" + modelData.position
                style: "caption"
                color: modelData.state === "failed" ? "red" : modelData.state === "ok" ? "green" : Theme.light.textColor
                text: qsTr("Anchor %1: ").arg(modelData.position)
                      + (modelData.state === "ok" ? qsTr("set up")
                         : modelData.state === "failed" ? qsTr("no answer")
                         : qsTr("%1 of %2 answers").arg(modelData.answered).arg(modelData.total))
            }
        }
    }
    // Without an anchor at the time master's slot the network has no clock to follow.
    Label {
        objectName: "setupPlaceNoTimeMaster"
        visible: dialog.setupResult !== "" && dialog.places !== null && !dialog.places.hasTimeMaster(dialog.placeID)
        width: parent.width
        wrapMode: Text.Wrap
        color: "red"
        text: qsTr("This place has no time master: put an anchor at the time master's slot (7).")
    }
}
