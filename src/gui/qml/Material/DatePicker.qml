import QtQuick 2.15
import QtQuick.Layouts 1.15

// Month calendar; a click on a day sets selectedDate.
Item {
    id: picker

    property date selectedDate: new Date()
    property int month: selectedDate.getMonth()
    property int year: selectedDate.getFullYear()
    readonly property int firstWeekday: (new Date(year, month, 1).getDay() + 6) % 7 // Monday first
    readonly property int daysInMonth: new Date(year, month + 1, 0).getDate()
    // Month and day names in the language of the screens: the catalogue names its locale (the
    // program's default locale stays English, for numbers and stored texts).
    readonly property var screenLocale: Qt.locale(qsTr("en_US", "locale of the month and day names"))

    function showMonth(offset) {
        var d = new Date(year, month + offset, 1)
        year = d.getFullYear()
        month = d.getMonth()
    }

    function selectDay(day) {
        selectedDate = new Date(year, month, day)
    }

    implicitWidth: Units.dp(280)
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: Units.dp(4)

        RowLayout {
            Layout.fillWidth: true

            IconButton {
                objectName: "previousMonth"
                iconName: "navigation/chevron_left"
                onClicked: picker.showMonth(-1)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: picker.screenLocale.standaloneMonthName(picker.month) + " " + picker.year
                style: "subheading"
            }
            IconButton {
                objectName: "nextMonth"
                iconName: "navigation/chevron_right"
                onClicked: picker.showMonth(1)
            }
        }

        Grid {
            columns: 7
            Layout.alignment: Qt.AlignHCenter

            Repeater {
                model: 7
                Label {
                    width: Units.dp(36)
                    horizontalAlignment: Text.AlignHCenter
                    text: picker.screenLocale.dayName((index + 1) % 7, Locale.NarrowFormat)
                    style: "caption"
                }
            }

            Repeater {
                model: picker.firstWeekday + picker.daysInMonth
                Item {
                    readonly property int day: index - picker.firstWeekday + 1
                    readonly property bool isSelected: day === picker.selectedDate.getDate()
                                                       && picker.month === picker.selectedDate.getMonth()
                                                       && picker.year === picker.selectedDate.getFullYear()
                    width: Units.dp(36)
                    height: Units.dp(36)

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        visible: parent.isSelected
                        color: Theme.accentColor
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: parent.day > 0
                        text: parent.day
                        color: parent.isSelected ? Theme.dark.textColor : Theme.light.textColor
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: parent.day > 0
                        onClicked: picker.selectDay(parent.day)
                    }
                }
            }
        }
    }
}
