import QtQuick 2.15
import QtQuick.Window 2.15
import Material 0.3
import TrackEnum 1.0

// Shared script functions; each main window places one as `commonScripts`.
Item {
    id: scripts
    visible: false

    function getBatteryLevelIcon(volts, charging) {
        var name = "device/battery" + (charging ? "_charging" : "")
        if (volts >= 4.0) return name + "_full"
        if (volts >= 3.9) return name + "_90"
        if (volts >= 3.8) return name + "_80"
        if (volts >= 3.7) return name + "_60"
        if (volts >= 3.6) return name + "_50"
        if (volts >= 3.5) return name + "_30"
        return name + "_20"
    }

    function getBatteryLevelColor(volts) {
        if (volts >= 4.0) return "#8bc34a"
        if (volts >= 3.7) return "#ffeb3b"
        if (volts >= 3.5) return "#ff5722"
        return "#f44336"
    }

    function getDeviceDpiMul() {
        var factors = { "phone": 0.3, "phablet": 0.4, "tablet": 0.7, "desktop": 1.0, "tv": 1.2 }
        var factor = factors[Device.formFactor]
        return Screen.pixelDensity / 3.705 * (factor === undefined ? 1.0 : factor)
    }

    // The icons of the sensors that recorded the tracks, each once, in the order of the tracks:
    // a user tells by them which sensors a measurement holds (the air sensor's pressure and
    // temperature tracks have neighbouring ids but are told apart).
    function sensorIcons(ids) {
        var icons = []
        for (var i = 0; i < ids.length; ++i) {
            var icon = getTrackIdIcon(ids[i])
            if (icons.indexOf(icon) < 0)
                icons.push(icon)
        }
        return icons
    }

    readonly property var trackIdIcons: ({
        "sensor/accelerometer": ["MPU9250_ACC_X_RAW", "MPU9250_ACC_Y_RAW", "MPU9250_ACC_Z_RAW",
                                 "MPU9250_ACC_XYZ_RAW", "ACC_X_EARTH_REF", "ACC_Y_EARTH_REF", "ACC_Z_EARTH_REF"],
        "sensor/gyro": ["MPU9250_GYR_X_RAW", "MPU9250_GYR_Y_RAW", "MPU9250_GYR_Z_RAW",
                        "MPU9250_GYR_XYZ_RAW", "GYR_X_EARTH_REF", "GYR_Y_EARTH_REF", "GYR_Z_EARTH_REF"],
        "sensor/compass": ["MPU9250_MAG_X_RAW", "MPU9250_MAG_Y_RAW", "MPU9250_MAG_Z_RAW",
                           "MPU9250_MAG_XYZ_RAW", "MAG_X_EARTH_REF", "MAG_Y_EARTH_REF", "MAG_Z_EARTH_REF"],
        "action/3d_rotation": ["MPU9250_FUS_E_FUS", "MPU9250_FUS_Q_DMP", "MPU9250_FUS_Q_FUS"],
        "sensor/barometer": ["MS5637_ASL", "MS5637_PRESS"],
        "sensor/temperature": ["MS5637_TEMP"]
    })

    // The id as a number or as the decimal text the measurement's track lists give.
    function getTrackIdIcon(id) {
        var number = Number(id)
        for (var icon in trackIdIcons) {
            var names = trackIdIcons[icon]
            for (var i = 0; i < names.length; ++i) {
                if (TrackIDs[names[i]] === number) return icon
            }
        }
        return "sensor/dsp"
    }

    function createSplashScreen(window) {
        if (String(helper.getSetting("Gui/GuiShowSplashScreen")) !== "true") return null
        var component = Qt.createComponent(Qt.resolvedUrl("SplashScreen.qml"))
        if (component.status !== Component.Ready) return null
        return component.createObject(window)
    }

    function createVirtualKeyboard(window) {
        if (String(helper.getSetting("Gui/GuiVirtualKeyboard")) !== "true") return null
        var component = Qt.createComponent(Qt.resolvedUrl("VirtualKeyboard.qml"))
        if (component.status === Component.Error) {
            console.log("Error creating keyboard component: " + component.errorString())
            return null
        }
        return component.createObject(window)
    }

    function secsToDHM(seconds) {
        var s = Math.floor(seconds)
        var days = Math.floor(s / 86400)
        var hours = Math.floor((s % 86400) / 3600)
        var minutes = Math.floor((s % 3600) / 60)
        return [days, hours, minutes, s % 60]
    }

    // units[i](n) writes n of part i ("1 hour ", "2h ").
    function partsToString(parts, first, precision, units) {
        var text = ""
        for (var i = first; i <= precision && i < parts.length; ++i) {
            if (parts[i] !== 0) text += units[i](parts[i])
        }
        return text === "" ? units[Math.max(first, Math.min(precision, 3))](0) : text
    }

    // English picks its singular for one; each text is a plural message of the catalogue, whose forms
    // follow the rule of the screens' language.
    function secsToTimeString(seconds, precision) {
        return partsToString(secsToDHM(seconds), 0, precision, [
            function (n) { return (n === 1 ? qsTr("%n day", "", n) : qsTr("%n days", "", n)) + " " },
            function (n) { return (n === 1 ? qsTr("%n hour", "", n) : qsTr("%n hours", "", n)) + " " },
            function (n) { return (n === 1 ? qsTr("%n minute", "", n) : qsTr("%n minutes", "", n)) + " " },
            function (n) { return (n === 1 ? qsTr("%n second", "", n) : qsTr("%n seconds", "", n)) + " " }])
    }

    function fixedUnit(text) { return function(n) { return n + text } }

    function secsToDHMString(seconds, precision) {
        return partsToString(secsToDHM(seconds), 0, precision,
                             [fixedUnit("d "), fixedUnit("h "), fixedUnit("m "), fixedUnit("s ")])
    }

    function secsToHMString(seconds, precision) {
        var parts = secsToDHM(seconds)
        parts[1] += parts[0] * 24
        parts[0] = 0
        return partsToString(parts, 1, Math.max(precision, 1),
                             [fixedUnit("d "), fixedUnit("h "), fixedUnit("m "), fixedUnit("s ")])
    }

    function getSignalStrengthIcon(secondsSince, rssi) {
        var bars = 0
        if (secondsSince <= 120) {
            if (rssi >= -60) bars = 4
            else if (rssi >= -65) bars = 3
            else if (rssi >= -70) bars = 2
            else if (rssi >= -80) bars = 1
        }
        return "device/signal_cellular_" + bars + "_bar"
    }

    function btleStatusText(secondsSince, lastUpdate, rssi) {
        if (secondsSince <= 7200) {
            var text = qsTr("Added %1 ago").arg(secsToDHMString(secondsSince, 3).trim())
            if (rssi > -127) text += ". " + qsTr("Signal: %1dBm").arg(rssi)
            return text
        }
        if (secondsSince > 18144000) return qsTr("Not scanned recently")
        return qsTr("Added %1").arg(getFormattedDateTime(lastUpdate))
    }

    function pad(number, size) {
        var text = String(number)
        while (text.length < size) text = "0" + text
        return text
    }

    function decimalToHex(number, padding) {
        return pad(Number(number).toString(16), padding === undefined ? 2 : padding)
    }

    function isKitRoleAssigned(kitId, role) {
        return String(kitModel.getDataByID(kitId, role)) !== ""
    }

    function getKitDeviceName(kitId, role) {
        var name = String(kitModel.getDataByID(kitId, role))
        return name === "" ? qsTr("(not assigned)") : name
    }

    function use24hClock() {
        var format = helper.getTimeFormat()
        return format.indexOf("ap") < 0 && format.indexOf("AP") < 0
    }

    function toFormattedKilobytesString(kBps) {
        var mBps = kBps / 1024
        if (mBps.toFixed(2) > 1.0) return mBps.toFixed(2) + " MB/s"
        return Math.round(kBps) + " kB/s"
    }

    function isValidDate(dateTime) {
        return dateTime !== undefined && dateTime !== null && dateTime instanceof Date && !isNaN(dateTime.getTime())
    }

    function getFormattedDate(dateTime) {
        return isValidDate(dateTime) ? dateTime.toLocaleDateString(Qt.locale(), helper.getDateFormat()) : ""
    }

    function getFormattedTime(dateTime) {
        return isValidDate(dateTime) ? dateTime.toLocaleTimeString(Qt.locale(), helper.getTimeFormat()) : ""
    }

    function getFormattedDateTime(dateTime) {
        return getFormattedDate(dateTime) + " " + getFormattedTime(dateTime)
    }

    function msToTimeString(ms) {
        var totalSeconds = Math.floor(ms / 1000)
        var minutes = Math.floor(totalSeconds / 60)
        var hundredths = Math.floor((ms % 1000) / 10)
        return pad(minutes, 2) + ":" + pad(totalSeconds % 60, 2) + "." + pad(hundredths, 2)
    }

    // The milliseconds of a "mm:ss.hh" text (as msToTimeString writes it), NaN for another text.
    function timeStringToMs(text) {
        var parts = /^(\d+):(\d\d)\.(\d\d)$/.exec(String(text))
        if (!parts)
            return NaN
        return (Number(parts[1]) * 60 + Number(parts[2])) * 1000 + Number(parts[3]) * 10
    }

    // The time from one split to the next as the user reads their times: the difference of the
    // texts shown, so 00:07.50 after 00:04.36 gives 00:03.14. From the sample numbers when a text
    // cannot be read.
    function splitIncrement(previous, split, samplingRate) {
        var ms = timeStringToMs(split.time) - timeStringToMs(previous.time)
        if (!isFinite(ms) && samplingRate > 0)
            ms = (split.sample - previous.sample) * 1000 / samplingRate
        return isFinite(ms) ? msToTimeString(Math.max(0, ms)) : ""
    }
}
