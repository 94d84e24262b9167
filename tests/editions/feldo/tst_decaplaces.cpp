// The team-sport edition's places: stored in the session's "Places/" folder and read back whole
// (also when reloads overlap, and never from a file copied under another name), values and anchors
// set by role name with bad values refused, and a place's settings copied into a measurement.
#include "decakitmodel.h"
#include "decaplace.h"
#include "decaplacesmodel.h"
#include "devicesmodel.h"
#include "edition.h"
#include "filefixture.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSizeF>
#include <QThreadPool>
#include <QtTest>

namespace {

// The trailing slash lets callers append a file name directly, as in the folder followed by the id
// and ".kqpl".
QString placesFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Places/");
}

// Waits first for every job in the global pool and only then delivers the queued events. The other
// way round, a result posted by a job that was still running would stay undelivered when the
// caller compares.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

// The tests write through one model and read through another wherever storage is the point, so a
// value that only lived in memory cannot pass.
class TestDecaPlaces : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The row counts of exactly one below depend
    // on the folder being emptied here.
    void init()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Feldo));
        QDir(placesFolder()).removeRecursively();
    }

    // Every value and anchor survives a reload; two overlapping reloads list the place once.
    void storedAndReadBack()
    {
        // Declared outside the block because the writing model is gone by the time the id is
        // looked up in the second one.
        QString id;
        {
            DecaPlacesModel model;
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            id = model.createPlace();
            QVERIFY(!id.isEmpty());
            QVERIFY(model.setDataByID(id, "North pitch", "PlaceName"));
            QVERIFY(model.setDataByID(id, QSizeF(90.5, 60), "PlaceSize"));
            QVERIFY(model.setDataByID(id, 3, "PlaceConfig"));
            QVERIFY(model.setDataByID(id, 2, "PlaceRoundTime"));
            QVERIFY(model.setDataByID(id, 1, "PlacePayload"));
            QVERIFY(model.setDataByID(id, true, "PlaceRecordUWBStats"));
            // A position p comes back at index p - 1 of the anchor list: the top left anchor fills
            // the first entry and the time master the seventh.
            QVERIFY(model.addAnchorToPlace(id, DecaPlace::DECA_ANCHOR_POS_TOP_LEFT, "a1"));
            QVERIFY(model.addAnchorToPlace(id, DecaPlace::DECA_ANCHOR_POS_BOTTOM_CENTER_TIMEMASTER, "a7"));
            // Checked while the model is still alive: the edits alone must have written the file,
            // without a save call or the destructor.
            QVERIFY(QFileInfo::exists(placesFolder() + id + ".kqpl"));
        }
        DecaPlacesModel read;
        QAbstractItemModelTester tester(&read, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The second call follows before any event is processed, so the first reload's result
        // cannot have been delivered through the event loop yet.
        read.reloadStorables();
        read.reloadStorables();
        // This wait ends at the first moment there is one row. A duplicate from the other reload
        // could still arrive, which is why the count is compared again after settling.
        QTRY_COMPARE(read.rowCount(), 1);
        settle();
        QCOMPARE(read.rowCount(), 1);
        QCOMPARE(read.getDataByID(id, "PlaceName").toString(), QStringLiteral("North pitch"));
        QCOMPARE(read.getDataByID(id, "PlaceSize").toSizeF(), QSizeF(90.5, 60));
        QCOMPARE(read.getDataByID(id, "PlaceConfig").toInt(), 3);
        QCOMPARE(read.getDataByID(id, "PlaceRoundTime").toInt(), 2);
        QCOMPARE(read.getDataByID(id, "PlacePayload").toInt(), 1);
        QCOMPARE(read.getDataByID(id, "PlaceRecordUWBStats").toBool(), true);
        QCOMPARE(read.getDataByID(id, "PlaceAnchors").toList(),
                 (QVariantList{"a1", "", "", "", "", "", "a7"}));
        QCOMPARE(read.firstPlaceId(), id);
    }

    // Each row pairs a role with one value it must not take. The role is passed by name, so an
    // unknown name has to be refused at run time.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("zero width") << "PlaceSize" << QVariant(QSizeF(0, 60));
        QTest::newRow("negative height") << "PlaceSize" << QVariant(QSizeF(100, -1));
        QTest::newRow("config not a number") << "PlaceConfig" << QVariant("x");
        QTest::newRow("negative round time") << "PlaceRoundTime" << QVariant(-1);
        QTest::newRow("unknown role") << "PlaceColour" << QVariant(1);
        QTest::newRow("read-only id") << "PlaceID" << QVariant("77");
    }

    void refusedValues()
    {
        QFETCH(QString, role);
        QFETCH(QVariant, value);
        DecaPlacesModel model;
        const QString id = model.createPlace();
        QVERIFY(!model.setDataByID(id, value, role));
        // A refused value must leave nothing behind, so the defaults of a new place are compared
        // whatever role the row used: 105 by 68, configuration 0 and round time 0.
        QCOMPARE(model.getDataByID(id, "PlaceSize").toSizeF(), QSizeF(105, 68));
        QCOMPARE(model.getDataByID(id, "PlaceConfig").toInt(), 0);
        QCOMPARE(model.getDataByID(id, "PlaceRoundTime").toInt(), 0);
        QCOMPARE(model.getDataByID(id, "PlaceID").toString(), id);
        QVERIFY(!model.setDataByID("0", 1, "PlaceConfig")); // no such place
    }

    // Positions 1..7 only; an anchor set at another position moves there; removal empties the slot.
    void anchors()
    {
        DecaPlacesModel model;
        const QString id = model.createPlace();
        // 0 and 8 are the nearest positions outside the range, so an off-by-one in either bound
        // shows here.
        QVERIFY(!model.addAnchorToPlace(id, 0, "a1"));
        QVERIFY(!model.addAnchorToPlace(id, 8, "a1"));
        QVERIFY(!model.addAnchorToPlace(id, 1, "not hex"));
        QVERIFY(!model.addAnchorToPlace("0", 1, "a1"));
        // The same serial goes to position 2 and then to 5. Afterwards 2 must read empty, because
        // one anchor may not stand in two places.
        QVERIFY(model.addAnchorToPlace(id, 2, "a1"));
        QVERIFY(model.addAnchorToPlace(id, 5, "a1"));
        QCOMPARE(model.anchorAt(id, 2), QString());
        QCOMPARE(model.anchorAt(id, 5), QStringLiteral("a1"));
        QVERIFY(model.removeAnchorFromPlace(id, 5));
        QCOMPARE(model.anchorAt(id, 5), QString());
        QVERIFY(!model.removeAnchorFromPlace(id, 9));
    }

    // A place file copied under another place's name is not read; a deleted place's file is gone.
    void copiedFileRefusedAndDeletionErases()
    {
        DecaPlacesModel model;
        const QString id = model.createPlace();
        QVERIFY(model.setDataByID(id, "A", "PlaceName"));
        // The copy still holds the original id inside while its name says b0b0. Two files
        // therefore lie in the folder and only one row may appear.
        QVERIFY(QFile::copy(placesFolder() + id + ".kqpl", placesFolder() + "b0b0.kqpl"));
        DecaPlacesModel read;
        read.reloadStorables();
        QTRY_COMPARE(read.rowCount(), 1);
        settle();
        QCOMPARE(read.rowCount(), 1);
        QCOMPARE(read.firstPlaceId(), id);
        QVERIFY(model.deletePlace(id));
        QVERIFY(!QFileInfo::exists(placesFolder() + id + ".kqpl"));
        QCOMPARE(model.rowCount(), 0);
        // The second deletion finds no such place and reports failure.
        QVERIFY(!model.deletePlace(id));
    }

    // The measurement keeps the place's settings and anchors; the kit model names its place.
    void placeLoadedInMeasurement()
    {
        DevicesModel devices;
        DecaKitModel kits(&devices, nullptr, 0);
        // The cast gives null for a model of another type, so it is verified before use.
        auto *places = qobject_cast<DecaPlacesModel *>(kits.places());
        QVERIFY(places);
        // Created through the kit model but edited through the places model, which shows that both
        // work on the same list.
        const QString id = kits.createPlaceQML();
        QVERIFY(places->setDataByID(id, "Arena", "PlaceName"));
        QVERIFY(places->setDataByID(id, 3, "PlaceRoundTime"));
        QVERIFY(places->setDataByID(id, true, "PlaceRecordUWBStats"));
        // The answer turns on position 7 alone: an anchor at position 2 does not change it.
        QVERIFY(!places->hasTimeMaster(id));
        QVERIFY(places->addAnchorToPlace(id, 2, "c2"));
        QVERIFY(!places->hasTimeMaster(id));
        QVERIFY(places->addAnchorToPlace(id, 7, "c7"));
        QVERIFY(places->hasTimeMaster(id));
        QCOMPARE(places->placeIdAt(0), id);
        QCOMPARE(places->placeIdAt(1), QString());
        QCOMPARE(places->placeIdAt(-1), QString());
        // Anchors are set as hexadecimal text and asked for as numbers, so "c7" has to match 0xc7.
        QVERIFY(places->isPlacedAnchor(0xc7) && places->isPlacedAnchor(0xc2));
        QVERIFY(!places->isPlacedAnchor(0xc3));
        Measurement measurement(nullptr, 0x4455);
        // Index 1 is one past the only place. The empty place id below shows that a failed load
        // leaves no trace in the measurement.
        QVERIFY(!places->loadPlaceInMeasurement(&measurement, 1));
        QVERIFY(!places->loadPlaceInMeasurement(nullptr, 0));
        QCOMPARE(kits.getMeasurementPlace(&measurement), QString());
        QVERIFY(places->loadPlaceInMeasurement(&measurement, 0));
        QCOMPARE(kits.getMeasurementPlace(&measurement), id);
        QCOMPARE(measurement.getAttribute("PlaceName").toString(), QStringLiteral("Arena"));
        QCOMPARE(measurement.getAttribute("PlaceRoundTime").toInt(), 3);
        QCOMPARE(measurement.getAttribute("PlaceRecordUWBStats").toBool(), true);
        // The size was never set here, so the default width of 105 is what gets copied.
        QCOMPARE(measurement.getAttribute("PlaceWidth").toDouble(), 105.0);
        QCOMPARE(measurement.getAttribute("Anchor7").toString(), QStringLiteral("c7"));
        QCOMPARE(measurement.getAttribute("Anchor1").toString(), QString());
        // The measurement's page shows the place from what the measurement keeps, also once the
        // place itself is gone.
        QVERIFY(kits.deletePlaceQML(id));
        // This question is answered from the places that exist now, not from the measurement's
        // copy.
        QVERIFY(!places->isPlacedAnchor(0xc7));
        const QVariantMap shown = places->measurementPlace(&measurement);
        QCOMPARE(shown.value("name").toString(), QStringLiteral("Arena"));
        QCOMPARE(shown.value("width").toDouble(), 105.0);
        QCOMPARE(shown.value("height").toDouble(), 68.0);
        // The measurement keeps the bare number 3; the page gets the text that belongs to it.
        QCOMPARE(shown.value("roundTime").toString(), QStringLiteral("3: 40Hz"));
        QCOMPARE(shown.value("config").toString(), QStringLiteral(" 0: 110_64_2k_CH1"));
        Measurement placeless(nullptr, 0x4456);
        QVERIFY(places->measurementPlace(&placeless).isEmpty());
        QVERIFY(places->measurementPlace(nullptr).isEmpty());
        QCOMPARE(kits.getFirstPlaceId(), QString());
    }
};

KORVAN_TEST_MAIN(TestDecaPlaces)

#include "tst_decaplaces.moc"
