import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// A date and a time box within a range; a valid entry emits newDateTime.
Column {
    id: field

    property date rangeFrom
    property date rangeTo
    property date dateTime
    property bool valid: true
    property string errorText
    signal newDateTime(date dateTime)

    function setDateTime(value) {
        dateTime = value
        dateBox.text = commonScripts.getFormattedDate(value)
        var time = commonScripts.getFormattedTime(value)
        timeBox.text = time.substring(0, time.length - 3)
    }

    // Day, month and two-digit year, split at "." or "-", and hours:minutes.
    function parse() {
        var parts = dateBox.text.split(/[.\-]/)
        if (parts.length !== 3)
            return null
        var text = parts[0] + "." + parts[1] + ".20" + parts[2] + " " + timeBox.text
        var parsed = Date.fromLocaleString(Qt.locale(), text, "dd.MM.yyyy h:mm")
        if (isNaN(parsed.getTime()))
            parsed = Date.fromLocaleString(Qt.locale(), text, "dd.MM.yyyy hh:mm")
        return isNaN(parsed.getTime()) ? null : parsed
    }

    function edited() {
        errorText = ""
        valid = true
        var parsed = parse()
        if (parsed === null) {
            valid = false
            errorText = qsTr("Invalid input")
            return
        }
        if (parsed.getTime() === dateTime.getTime())
            return
        // The minute of the start counts as inside the range.
        if (parsed.getTime() + 60000 >= rangeFrom.getTime() && parsed.getTime() <= rangeTo.getTime()) {
            dateTime = parsed
            newDateTime(parsed)
        } else {
            valid = false
            errorText = qsTr("Invalid input")
        }
    }

    RowLayout {
        TextField {
            id: dateBox
            objectName: "dateBox"
            Layout.preferredWidth: Units.dp(80)
            font.pixelSize: Units.dp(12)
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /\d{2}[.\-]\d{2}[.\-]\d{2}/ }
            onTextEdited: field.edited()
        }
        TextField {
            id: timeBox
            objectName: "timeBox"
            Layout.preferredWidth: Units.dp(80)
            font.pixelSize: Units.dp(12)
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /([01]?\d|2[0-3]):[0-5]\d/ }
            onTextEdited: field.edited()
        }
    }
    Label {
        visible: field.errorText !== ""
        text: field.errorText
        color: "red"
        style: "caption"
    }
}
