import QtQuick 2.15

// One series named "line" per track id of trackIds (the plot entry's, unless the screen sets them).
// The series are made when the view is completed: the ids must be known by then.
SeriesLinePlot {
    property var trackIds: modelEntry && modelEntry.trackIds ? modelEntry.trackIds : []
    seriesSpecs: trackIds.map(function (id) { return { name: "line", track: id } })
}
