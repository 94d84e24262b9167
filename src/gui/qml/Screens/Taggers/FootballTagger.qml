import QtQuick 2.15
import Material 0.3
import TrackEnum 1.0

// Ball-contact tags at the page's position, by click or by the keys 1 to 3.
Column {
    id: tagger

    // Keys are taken only while the tagger is shown.
    property bool active: false
    readonly property var entries: [
        { key: Qt.Key_1, label: qsTr("(1) Ballcontact - Correct"), type: "BallContact", evaluation: "Correct" },
        { key: Qt.Key_2, label: qsTr("(2) Ballcontact - False Positive"), type: "BallContact",
          evaluation: "False Positive" },
        { key: Qt.Key_3, label: qsTr("(3) Ballcontact - False Negative"), type: "BallContact",
          evaluation: "False Negative" }
    ]

    function addTag(entry) {
        if (!measurementObj)
            return
        measurementObj.insertUserAnnotationQml(deviceSerial, TrackIDs.USER_TAG_ONE, centerSampleNumber,
                                               { type: entry.type, evaluation: entry.evaluation })
        loadAnnotations()
    }

    Connections {
        target: plotterController
        enabled: tagger.active
        function onKeyPress(event) {
            for (var i = 0; i < tagger.entries.length; ++i)
                if (event.key === tagger.entries[i].key)
                    tagger.addTag(tagger.entries[i])
        }
    }

    Repeater {
        model: tagger.entries
        delegate: Button {
            text: modelData.label
            flat: true
            onClicked: tagger.addTag(modelData)
        }
    }
}
