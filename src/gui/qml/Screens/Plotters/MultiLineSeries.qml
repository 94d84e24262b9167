import QtQuick 2.15

// One series named "line" per track id of trackIds, set up by the screen.
SeriesLinePlot {
    property var trackIds: []
    seriesSpecs: trackIds.map(function (id) { return { name: "line", track: id } })
}
