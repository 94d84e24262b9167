import PlotterCatalogue 1.0

// The plots a user can add to a plotter page; the entries and their flags
// live in the native catalogue so that views and tests read one model.
PlotterCatalogue {
}
