import QtQuick 2.15
import QtQuick.Layouts 1.15
import Material 0.3
import TrackEnum 1.0
import VELORUserTagsEnum 1.0

// "Enter Sports": the sports lessons of a measurement, kept as user
// annotations on the measurement's own id.
Dialog {
    id: dialog
    objectName: "sportsDialog"

    property var activeMeasurement: null
    property var initialList: []
    property var lessons: []
    property int modifiedStart: -1
    property int selectedRow: -1

    title: qsTr("Enter Sports")
    width: Math.max(Units.dp(500), implicitWidth)
    dismissOnTap: false

    function measurementId() { return activeMeasurement.MeasurementIdString }

    function loadLessons() {
        lessons = activeMeasurement.getAnnotationsQml(measurementId(), TrackIDs.USER_TAG_ONE)
        console.log("annotations: " + JSON.stringify(lessons))
    }

    function clearForm() {
        kits.selectNone()
        titleField.text = ""
        titleField.forceActiveFocus()
        range.setHandles(0, activeMeasurement.MaxSample)
        modifiedStart = -1
        selectedRow = -1
    }

    function formLesson() {
        return { sampleNumber: Math.round(range.from),
                 map: { title: titleField.text, tagID: VELORUserTags.TAG_SPORTS_START,
                        duration: Math.round(range.to - range.from), kitIDs: kits.selectedKitIDs.slice() } }
    }

    function lessonMap(lesson) {
        return { title: lesson.title, tagID: lesson.tagID, duration: lesson.duration, kitIDs: lesson.kitIDs }
    }

    // Writes the whole list at once: it is put together completely before
    // the stored lessons are replaced, so nothing half-made is written.
    function writeLessons(list) {
        activeMeasurement.deleteAllUserAnnotations(measurementId(), TrackIDs.USER_TAG_ONE)
        for (var i = 0; i < list.length; ++i)
            activeMeasurement.insertUserAnnotationQml(measurementId(), TrackIDs.USER_TAG_ONE,
                                                      list[i].sampleNumber, list[i].map)
    }

    // The shown list with the form in place of the lesson being modified, or
    // added as a new lesson; a form without a title adds nothing.
    function saveForm() {
        var list = []
        var form = formLesson()
        for (var i = 0; i < lessons.length; ++i) {
            if (lessons[i].sampleNumber === modifiedStart && titleField.text !== "")
                list.push(form)
            else
                list.push({ sampleNumber: lessons[i].sampleNumber, map: lessonMap(lessons[i]) })
        }
        var adding = modifiedStart < 0 && titleField.text !== ""
        if (adding)
            list.push(form)
        writeLessons(list)
        if (adding)
            clearForm()
        loadLessons()
    }

    onAboutToShow: {
        loadLessons()
        initialList = lessons
        clearForm()
    }

    onAccepted: {
        saveForm()
        // The activity results depend on the lessons: every kit named before
        // or after is processed again, once.
        var kitsToReset = []
        var lists = [initialList, lessons]
        for (var l = 0; l < lists.length; ++l)
            for (var i = 0; i < lists[l].length; ++i) {
                var ids = lists[l][i].kitIDs || []
                for (var k = 0; k < ids.length; ++k)
                    if (kitsToReset.indexOf(ids[k]) < 0)
                        kitsToReset.push(ids[k])
            }
        if (typeof kitInMeasurementModel.resetKitProcessed === "function")
            for (var r = 0; r < kitsToReset.length; ++r)
                kitInMeasurementModel.resetKitProcessed(kitsToReset[r])
    }

    onRejected: {
        modifiedStart = -1
        var list = []
        for (var i = 0; i < initialList.length; ++i)
            list.push({ sampleNumber: initialList[i].sampleNumber, map: lessonMap(initialList[i]) })
        writeLessons(list)
    }

    RowLayout {
        width: parent.width
        Label {
            Layout.fillWidth: true
            objectName: "lessonCount"
            text: dialog.lessons.length + qsTr(" entries")
            color: Theme.accentColor
            font.pixelSize: Units.dp(14)
        }
        Button { text: qsTr("New"); onClicked: dialog.clearForm() }
    }
    ListView {
        width: parent.width
        height: Units.dp(150)
        clip: true
        model: dialog.lessons
        delegate: Rectangle {
            width: parent ? parent.width : 0
            height: Units.dp(36)
            color: index === dialog.selectedRow ? Qt.rgba(0, 0, 0, 0.1) : "transparent"
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    kits.selectedKitIDs = (modelData.kitIDs || []).slice()
                    titleField.text = modelData.title
                    range.setHandles(modelData.sampleNumber, modelData.sampleNumber + modelData.duration)
                    dialog.selectedRow = index
                    dialog.modifiedStart = modelData.sampleNumber
                }
            }
            RowLayout {
                anchors.fill: parent
                Label { Layout.fillWidth: true; text: modelData.title }
                Label {
                    property int count: (modelData.kitIDs || []).length
                    text: count + (count === 1 ? qsTr(" Kit") : qsTr(" Kits"))
                }
                Button {
                    text: "\uF5E9"
                    font.family: "Material Design Icons"
                    flat: true
                    onClicked: {
                        dialog.activeMeasurement.deleteUserAnnotationQml(dialog.measurementId(), TrackIDs.USER_TAG_ONE,
                                                                         modelData.sampleNumber)
                        dialog.clearForm()
                        dialog.loadLessons()
                    }
                }
            }
        }
    }
    TextField {
        id: titleField
        objectName: "lessonTitleField"
        width: parent.width
        font.pixelSize: Units.dp(16)
        maximumLength: 30
        placeholderText: qsTr("Sports lesson title")
    }
    RangeSelector {
        id: range
        width: parent.width
        measurement: dialog.activeMeasurement
    }
    Button {
        text: qsTr("Save")
        enabled: titleField.text !== ""
        onClicked: dialog.saveForm()
    }
    KitSelector { id: kits; width: parent.width }
}
