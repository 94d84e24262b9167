import QtQuick 2.15
import QtQuick.Layouts 1.15

// Clock dial: pick the hour (isHours) and then the minute.
Item {
    id: picker

    property bool isHours: true
    property bool prefer24Hour: true
    property int hours: 0
    property int minutes: 0

    function getCurrentTime() {
        var d = new Date()
        d.setHours(hours, minutes, 0, 0)
        return d
    }

    function setCurrentTime(date) {
        hours = date.getHours()
        minutes = date.getMinutes()
    }

    function pad(n) {
        return n < 10 ? "0" + n : "" + n
    }

    implicitWidth: Units.dp(260)
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: Units.dp(8)

        Row {
            Layout.alignment: Qt.AlignHCenter
            Label {
                text: picker.prefer24Hour ? picker.pad(picker.hours) : ((picker.hours + 11) % 12 + 1)
                style: "headline"
                color: picker.isHours ? Theme.accentColor : Theme.light.textColor
                MouseArea { anchors.fill: parent; onClicked: picker.isHours = true }
            }
            Label {
                text: ":"
                style: "headline"
            }
            Label {
                text: picker.pad(picker.minutes)
                style: "headline"
                color: picker.isHours ? Theme.light.textColor : Theme.accentColor
                MouseArea { anchors.fill: parent; onClicked: picker.isHours = false }
            }
            Label {
                visible: !picker.prefer24Hour
                text: picker.hours < 12 ? " AM" : " PM"
                style: "subheading"
            }
        }

        Rectangle {
            id: dial
            Layout.alignment: Qt.AlignHCenter
            width: Units.dp(240)
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.06)

            // Hours: 1..12 outside (and 13..0 inside with prefer24Hour);
            // minutes in steps of five.
            Repeater {
                model: picker.isHours && picker.prefer24Hour ? 24 : 12
                Item {
                    readonly property bool inner: index >= 12
                    readonly property int value: picker.isHours
                                                 ? (inner ? (index + 1) % 24 : index + 1)
                                                 : ((index + 1) * 5) % 60
                    readonly property real angle: 2 * Math.PI * ((index % 12) + 1) / 12
                    readonly property real r: dial.width / 2 - Units.dp(inner ? 56 : 20)
                    readonly property bool chosen: picker.isHours
                                                   ? (picker.prefer24Hour ? value === picker.hours
                                                                          : value === (picker.hours + 11) % 12 + 1)
                                                   : value === picker.minutes
                    width: Units.dp(32)
                    height: width
                    x: dial.width / 2 + r * Math.sin(angle) - width / 2
                    y: dial.height / 2 - r * Math.cos(angle) - height / 2

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.accentColor
                        visible: parent.chosen
                    }
                    Label {
                        anchors.centerIn: parent
                        text: picker.isHours ? parent.value : picker.pad(parent.value)
                        style: parent.inner ? "caption" : "body1"
                        color: parent.chosen ? Theme.dark.textColor : Theme.light.textColor
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (picker.isHours) {
                                picker.hours = picker.prefer24Hour ? parent.value
                                                                   : parent.value % 12 + (picker.hours >= 12 ? 12 : 0)
                                picker.isHours = false
                            } else {
                                picker.minutes = parent.value
                            }
                        }
                    }
                }
            }
        }
    }
}
