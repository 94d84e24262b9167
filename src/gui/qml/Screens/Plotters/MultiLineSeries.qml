import QtQuick 2.15

// One series per track id of trackIds (the plot entry's, unless the screen sets them), named by the
// entry's seriesNames where it gives them, else by the track's name. The series are made when the
// view is completed: the ids and names must be known by then.
SeriesLinePlot {
    property var trackIds: modelEntry && modelEntry.trackIds ? modelEntry.trackIds : []
    property var seriesNames: modelEntry && modelEntry.seriesNames ? modelEntry.seriesNames : []
    seriesSpecs: trackIds.map(function (id, i) {
        return { name: seriesNames[i] !== undefined ? seriesNames[i] : helper.trackLabelFromID(id), track: id }
    })
}
