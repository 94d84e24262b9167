import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3

// The date and name filter of a measurement list ("Filter Runs" in the running edition).
Dialog {
    id: dialog
    objectName: "filterMeasurementsDialog"

    title: qsTr("Filter Measurements")
    positiveButtonText: qsTr("Apply")
    width: Math.max(Units.dp(400), implicitWidth)

    onAboutToShow: nameMenu.model = measurementsModel.getMeasurementNames()

    CheckBox { id: byDate; objectName: "filterByDate"; text: qsTr("Filter by Date") }
    RadioButton { id: today; objectName: "filterToday"; text: qsTr("Today"); enabled: byDate.checked; exclusiveGroup: range }
    RadioButton { id: week; objectName: "filterThisWeek"; text: qsTr("This Week"); enabled: byDate.checked; exclusiveGroup: range }
    ExclusiveGroup { id: range }
    CheckBox { id: byName; objectName: "filterByName"; text: qsTr("Filter by Athlete") }
    MenuField { id: nameMenu; objectName: "filterNameMenu"; enabled: byName.checked; width: parent.width }

    onAccepted: {
        if (!byDate.checked) {
            filteredMeasurementsModel.showFromDate(new Date(NaN))
        } else if (today.checked || week.checked) {
            var from = new Date()
            from.setHours(0, 0, 0, 0)
            // Weeks begin on Monday; a Sunday belongs to the week that began six days before.
            if (week.checked)
                from.setDate(from.getDate() - (from.getDay() + 6) % 7)
            filteredMeasurementsModel.showFromDate(from)
        }
        filteredMeasurementsModel.showFromMeasurementName(byName.checked ? nameMenu.selectedText : "")
    }
}
