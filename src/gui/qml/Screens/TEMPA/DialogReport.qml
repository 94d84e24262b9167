import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import "../.."

// The run report: splits, ground-contact times and step frequency per split;
// "Export" keeps a picture of it under the session's exports.
Dialog {
    id: dialog
    objectName: "reportDialog"

    property var measurement: null
    property string kitID: ""
    property var splits: []
    // As the kit model gives it: { gct: text, steps: text }, each text a JSON array of rows
    // ({ LabelText, Both, Left, Right } and { LabelText, Steps, Rate }).
    property var models: ({ gct: "[]", steps: "[]" })
    readonly property var gctRows: rowsOf(models ? models.gct : undefined)
    readonly property var stepRows: rowsOf(models ? models.steps : undefined)
    // The file the last export wrote; empty until then or when it failed.
    property string exportedFile: ""
    property string exportMessage: ""
    onAboutToShow: {
        exportMessage = ""
        startTime = runStartOf(measurement)
    }

    readonly property string athlete: measurement ? measurement.LabelText : ""
    // The run's own start, as the run list shows it. Read when the report opens: the first split
    // sets it long after the run page handed over its measurement.
    property var startTime: new Date(NaN)

    title: ""
    width: mainWindow.width - Units.dp(32)
    height: mainWindow.height - Units.dp(32)
    hasActions: false
    dismissOnTap: false

    Scripts { id: scripts }

    function fileName() {
        return "Report_TEMPA_" + athlete + "_" + (measurement ? measurement.getStartTimeForFileName() : "")
    }

    function exportPicture() {
        var path = helper.exportFilePath(fileName(), "png")
        // Told in the dialog itself: the window's snack bar lies under it.
        sheet.grabToImage(function (result) {
            if (result.saveToFile(path)) {
                exportedFile = path
                exportMessage = qsTr("Report saved: ") + path
            } else {
                exportedFile = ""
                exportMessage = qsTr("The report could not be saved: ") + path
            }
        })
    }

    // The rows of one table: the model hands them over as JSON text.
    function rowsOf(value) {
        if (Array.isArray(value))
            return value
        if (typeof value !== "string" || value === "")
            return []
        try {
            var parsed = JSON.parse(value)
            return Array.isArray(parsed) ? parsed : []
        } catch (error) {
            console.log("unreadable split report: " + error)
            return []
        }
    }

    function runStartOf(run) {
        if (!run)
            return new Date(NaN)
        var runStart = run.getAttribute("2", null)
        return scripts.isValidDate(runStart) ? runStart : run.StartTime
    }

    // A figure the run does not have (null: no contacts of a foot in a split) is shown as missing,
    // never as 0.
    function fixed(value) {
        if (value === null || value === undefined || value === "")
            return "-"
        var number = Number(value)
        return isFinite(number) ? number.toFixed(2) : "-"
    }

    // The time between a split and the one before it.
    function increment(index) {
        if (index <= 0 || !measurement)
            return ""
        return "+" + scripts.splitIncrement(splits[index - 1], splits[index], measurement.SamplingRate)
    }

    Rectangle {
        id: sheet
        objectName: "reportSheet"
        width: parent.width
        height: dialog.availableHeight - buttonRow.height - Units.dp(8)
        color: "white"

        Flickable {
            anchors.fill: parent
            contentHeight: body.implicitHeight
            clip: true

            ColumnLayout {
                id: body
                width: parent.width
                spacing: Units.dp(8)

                Image {
                    source: "qrc:/qml/images/Korvan.png"
                    Layout.preferredHeight: Units.dp(50)
                    Layout.preferredWidth: Units.dp(156)
                    fillMode: Image.PreserveAspectFit
                }
                Label { text: qsTr("TEMPA Stride Analysis - Report"); style: "headline" }
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Athlete") } Label { text: dialog.athlete }
                    Label { text: qsTr("Date") }
                    Label { objectName: "reportDate"; text: scripts.getFormattedDate(dialog.startTime) }
                    Label { text: qsTr("Time") }
                    Label { objectName: "reportTime"; text: scripts.getFormattedTime(dialog.startTime) }
                    Label { text: qsTr("Lauf ID") } Label { text: dialog.measurement ? dialog.measurement.MeasurementIdString : "" }
                    Label { text: qsTr("Sampling Rate") } Label { text: (dialog.measurement ? dialog.measurement.SamplingRate : 0) + "Hz" }
                }

                Label { text: qsTr("Results"); style: "title" }
                GridLayout {
                    objectName: "reportResults"
                    columns: 3
                    Label { text: qsTr("Result"); style: "body2" }
                    Label {
                        objectName: "reportRunTime"
                        text: dialog.splits.length > 0 ? dialog.splits[dialog.splits.length - 1].time : "-"
                    }
                    Item { width: 1; height: 1 }
                    Repeater {
                        model: dialog.splits.length > 1 ? dialog.splits.length - 1 : 0
                        Label {
                            Layout.row: index + 1
                            Layout.column: 0
                            text: index + 1 === dialog.splits.length - 1 ? qsTr("Finish") : qsTr("Split ") + (index + 1)
                        }
                    }
                    Repeater {
                        model: dialog.splits.length > 1 ? dialog.splits.length - 1 : 0
                        Label { Layout.row: index + 1; Layout.column: 1; text: dialog.splits[index + 1].time }
                    }
                    Repeater {
                        model: dialog.splits.length > 1 ? dialog.splits.length - 1 : 0
                        Label { Layout.row: index + 1; Layout.column: 2; text: dialog.increment(index + 1) }
                    }
                }

                // The three tables side by side: one below the other they ran past the sheet's end.
                RowLayout {
                    spacing: Units.dp(48)
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Label { text: qsTr("Average Ground Contact Time"); style: "title" }
                        GridLayout {
                            columns: 4
                            Label { text: "" }
                            Label { text: qsTr("Both"); style: "body2" }
                            Label { text: qsTr("Left"); style: "body2" }
                            Label { text: qsTr("Right"); style: "body2" }
                            Repeater {
                                model: dialog.gctRows
                                Label { objectName: "gctLabel" + index; Layout.row: index + 1; Layout.column: 0; text: modelData.LabelText }
                            }
                            Repeater {
                                model: dialog.gctRows
                                Label { objectName: "gctBoth" + index; Layout.row: index + 1; Layout.column: 1; text: dialog.fixed(modelData.Both) }
                            }
                            Repeater {
                                model: dialog.gctRows
                                Label { objectName: "gctLeft" + index; Layout.row: index + 1; Layout.column: 2; text: dialog.fixed(modelData.Left) }
                            }
                            Repeater {
                                model: dialog.gctRows
                                Label { objectName: "gctRight" + index; Layout.row: index + 1; Layout.column: 3; text: dialog.fixed(modelData.Right) }
                            }
                        }

                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Label { text: qsTr("Frequency"); style: "title" }
                        GridLayout {
                            columns: 3
                            Label { text: "" }
                            Label { text: qsTr("# Steps"); style: "body2" }
                            Label { text: qsTr("Hz"); style: "body2" }
                            Repeater {
                                model: dialog.stepRows
                                Label { objectName: "stepsLabel" + index; Layout.row: index + 1; Layout.column: 0; text: modelData.LabelText }
                            }
                            Repeater {
                                model: dialog.stepRows
                                Label { objectName: "stepsCount" + index; Layout.row: index + 1; Layout.column: 1; text: dialog.fixed(modelData.Steps) }
                            }
                            Repeater {
                                model: dialog.stepRows
                                Label { objectName: "stepsRate" + index; Layout.row: index + 1; Layout.column: 2; text: dialog.fixed(modelData.Rate) }
                            }
                        }

                    }
                    // The split models carry no distance, so step length and speed
                    // cannot be given; the table says so instead of guessing.
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Label { id: stepLengthTitle; text: qsTr("Step Length"); style: "title" }
                        RowLayout {
                            Label { text: qsTr("m"); style: "body2" }
                            Label { text: qsTr("speed"); style: "body2" }
                        }
                        // Wrapped within the table's width: in a longer language it ran past the sheet.
                        Label {
                            Layout.maximumWidth: Math.max(stepLengthTitle.implicitWidth, Units.dp(220))
                            text: qsTr("Not measured: the sensors record no distance.")
                            style: "caption"
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        id: buttonRow
        width: parent.width
        Label {
            objectName: "reportExportMessage"
            Layout.fillWidth: true
            wrapMode: Text.WrapAnywhere
            text: dialog.exportMessage
            color: dialog.exportedFile !== "" ? Theme.light.textColor : "red"
        }
        Button {
            objectName: "reportExportButton"
            text: qsTr("Export")
            onClicked: dialog.exportPicture()
        }
        Button {
            objectName: "reportCloseButton"
            text: qsTr("Close")
            onClicked: dialog.close()
        }
    }
}
