import QtQuick 2.15
import "jsonpath.js" as JSONPath

// A list model filled from JSON text: one element per entry of the parsed
// value (the elements of an array, the members of an object), or per match of
// the JSONPath query when one is given. Setting source fetches the text.
Item {
    id: jsonModel

    property string source: ""
    property string json: ""
    property string query: ""
    property ListModel model: ListModel { id: listModel }
    property alias count: listModel.count

    onSourceChanged: {
        if (source === "")
            return
        var request = new XMLHttpRequest()
        request.open("GET", source)
        request.onreadystatechange = function() {
            if (request.readyState === XMLHttpRequest.DONE)
                json = request.responseText
        }
        request.send()
    }

    onJsonChanged: refill()
    onQueryChanged: refill()

    function entries(value) {
        if (query !== "")
            return JSONPath.query(value, query) || []
        if (Array.isArray(value))
            return value
        var list = []
        if (value !== null && typeof value === "object") {
            for (var key in value)
                list.push(value[key])
        } else {
            list.push(value)
        }
        return list
    }

    function refill() {
        listModel.clear()
        if (json === "")
            return
        var parsed
        try {
            parsed = JSON.parse(json)
        } catch (e) {
            console.warn("JSONListModel: not JSON: " + e.message)
            return
        }
        var list = entries(parsed)
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i]
            // A list model holds objects: a bare number or text becomes its "value".
            listModel.append(entry !== null && typeof entry === "object" && !Array.isArray(entry)
                             ? entry : {"value": entry})
        }
    }
}
