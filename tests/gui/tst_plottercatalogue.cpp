// The plot catalogue as a list model: what it offers for the tracks a
// measurement holds, in-use entries hidden, the template never offered, and
// the model contract checked by Qt's model tester while flags change.
#include "plotterbackend.h"
#include "plottercatalogue.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "track.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QtTest>

namespace {

// Answers hasDeviceTrack as a measurement does, for one device.
class FakeMeasurement : public QObject
{
    Q_OBJECT
public:
    // The one device that holds tracks; a question about another serial gets false, whatever the
    // set contains.
    QString serial;
    QSet<int> tracks;
    // The fake shares only QObject with a real measurement, so the catalogue can reach this method
    // only through the meta-object system. Keep it invokable, with this name and these parameter
    // types.
    Q_INVOKABLE bool hasDeviceTrack(QString dev, quint16 trackID)
    {
        return dev == serial && tracks.contains(trackID);
    }
};

// Keeps the order in which the catalogue lists its entries. The tests compare whole lists, so a
// changed order fails them just as a missing plot does.
QStringList offeredNames(const PlotterCatalogue &catalogue)
{
    QStringList names;
    for (const QVariant &entry : catalogue.selectable())
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names;
}

// Looks an entry up by its exact name, trailing space included, and reads one role from the first
// row that matches. It walks the model's rows rather than the selectable list, so entries hidden
// as in use can still be inspected. Without a match the result is an invalid variant, which
// converts to false or an empty string.
QVariant role(const PlotterCatalogue &catalogue, const QString &name, const QByteArray &roleName)
{
    // A reverse lookup in the hash: a role name the model does not know gives key 0, which is
    // Qt::DisplayRole.
    const int roleId = catalogue.roleNames().key(roleName);
    for (int row = 0; row < catalogue.rowCount(); ++row) {
        const QModelIndex at = catalogue.index(row);
        if (catalogue.data(at, PlotterCatalogue::NameRole).toString() == name)
            return catalogue.data(at, roleId);
    }
    return {};
}

} // namespace

// Each test builds its own catalogue and fake measurement, so flags set in one test cannot reach
// another.
class TestPlotterCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void offersWhatTheTracksAllow_data()
    {
        QTest::addColumn<QList<int>>("tracks");
        QTest::addColumn<QStringList>("offered");
        const QString video = QStringLiteral("VideoPlotter");
        QTest::newRow("no tracks: only the plot that needs none") << QList<int>{} << QStringList{video};
        QTest::newRow("accelerometer")
            << QList<int>{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW}
            << QStringList{video, "Accelerometer Line Series "};
        // X and Y are present but Z is not, so the line plot stays out: an entry needs its full
        // set of input tracks.
        QTest::newRow("two of three axes are not enough")
            << QList<int>{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW} << QStringList{video};
        // Orientation plots are offered before processing has made their quaternions.
        QTest::newRow("six raw axes")
            << QList<int>{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                          Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW}
            << QStringList{video, "Accelerometer Line Series ", "Gyroscope Line Series ",
                           "Orientation 3D Madgwick", "Orientation 3D Mahony"};
        // One track can open several plots: both entries here depend on the quaternion track
        // alone, without raw axes.
        QTest::newRow("device quaternions")
            << QList<int>{Track::MPU9250_FUS_Q_DMP}
            << QStringList{video, "Orientation 3D 6Axis DMP", "OrientationProjection"};
        QTest::newRow("pressure") << QList<int>{Track::MS5637_PRESS, Track::MS5637_ASL, Track::MS5637_TEMP}
                                  << QStringList{video, "Air Pressure Line Series ",
                                                 "Temperature Line Series "};
    }

    void offersWhatTheTracksAllow()
    {
        QFETCH(QList<int>, tracks);
        QFETCH(QStringList, offered);
        PlotterCatalogue catalogue;
        // Attached before the first refresh so that it sees the signals that refresh sends; a
        // broken model contract is then reported as a test failure.
        QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeMeasurement measurement;
        measurement.serial = QStringLiteral("a1");
        measurement.tracks = QSet<int>(tracks.cbegin(), tracks.cend());
        catalogue.refreshFlags(&measurement, QStringLiteral("a1"));
        QCOMPARE(offeredNames(catalogue), offered);
        // Another device of the same measurement has none of them.
        catalogue.refreshFlags(&measurement, QStringLiteral("b2"));
        // The second refresh has to withdraw what the first one offered. Flags are worked out anew
        // for the given device, not added to the earlier ones.
        QCOMPARE(offeredNames(catalogue), QStringList{"VideoPlotter"});
    }

    void inUseHidesAndTheTemplateStaysHidden()
    {
        PlotterCatalogue catalogue;
        QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changes(&catalogue, &QAbstractItemModel::dataChanged);
        FakeMeasurement measurement;
        measurement.serial = QStringLiteral("a1");
        // With no tracks the video plot is the only one offered, so marking it in use below leaves
        // the list empty.
        catalogue.refreshFlags(&measurement, QStringLiteral("a1"));
        catalogue.setInUse(PlotterBackend::KVideoPlotter, true);
        QVERIFY(offeredNames(catalogue).isEmpty());
        QCOMPARE(role(catalogue, "VideoPlotter", "inUse").toBool(), true);
        // Counted only now because the refresh and the first setInUse may already have sent
        // signals; the checks below look at the difference.
        const int before = changes.count();
        catalogue.setInUse(PlotterBackend::KVideoPlotter, true); // no change, no signal
        QCOMPARE(changes.count(), before);
        catalogue.setInUse(PlotterBackend::KVideoPlotter, false);
        QCOMPARE(offeredNames(catalogue), QStringList{"VideoPlotter"});
        // Of the two calls since the count was taken, only the one that turned true into false may
        // signal, hence exactly one more.
        QCOMPARE(changes.count(), before + 1);
        // Releasing "plot -1" must not free the template.
        catalogue.setInUse(-1, false);
        QVERIFY(!offeredNames(catalogue).contains(QStringLiteral("Template")));
        // Row 0 must still read as in use after the release, which is what keeps it out of the
        // selectable list.
        QCOMPARE(catalogue.data(catalogue.index(0), PlotterCatalogue::InUseRole).toBool(), true);
    }

    // Starts with all three inputs but two of the three outputs, then adds the last output and
    // expects the flag to turn.
    void processedNeedsEveryOutputTrack()
    {
        PlotterCatalogue catalogue;
        FakeMeasurement measurement;
        measurement.serial = QStringLiteral("a1");
        measurement.tracks = {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW,
                              Track::MAG_X_COMP, Track::MAG_Y_COMP};
        catalogue.refreshFlags(&measurement, QStringLiteral("a1"));
        QCOMPARE(role(catalogue, "Magnetometer Line Series ", "processed").toBool(), false);
        // Availability looks at the input tracks only, so it is already true while an output is
        // missing. The role name is matched as a string, so its spelling here has to equal the
        // model's.
        QCOMPARE(role(catalogue, "Magnetometer Line Series ", "allNeeedTracksAvailable").toBool(), true);
        // Changing the set sends no signal; the catalogue learns of the new track only through the
        // next refresh.
        measurement.tracks.insert(Track::MAG_Z_COMP);
        catalogue.refreshFlags(&measurement, QStringLiteral("a1"));
        QCOMPARE(role(catalogue, "Magnetometer Line Series ", "processed").toBool(), true);
        // A plot without output tracks counts as processed.
        QCOMPARE(role(catalogue, "VideoPlotter", "processed").toBool(), true);
    }

    // No refresh is made here: icons, file names, processors and output tracks belong to the
    // entries themselves and do not depend on a measurement.
    void entriesCarryTheirPlotAndProcessors()
    {
        PlotterCatalogue catalogue;
        QCOMPARE(role(catalogue, "Orientation 3D Mahony", "iconName").toString(),
                 QStringLiteral("action/3d_rotation"));
        QCOMPARE(role(catalogue, "VideoPlotter", "iconName").toString(), QStringLiteral("av/videocam"));
        QCOMPARE(role(catalogue, "Ground Contact ", "iconName").toString(),
                 QStringLiteral("action/timeline"));
        QCOMPARE(role(catalogue, "Magnetometer Calibration", "iconName").toString(),
                 QStringLiteral("editor/multiline_chart"));
        const QVariantMap entry = catalogue
                                      .entryFor(PlotterBackend::KOrientationDSPMahony,
                                                {QStringLiteral("a1"), "b2"}, 1, QStringLiteral("backpack"))
                                      .toMap();
        QCOMPARE(entry.value("qmlFileName").toString(), QStringLiteral("OrientationPebbloPlot3D.qml"));
        // The selected device is an index into the serials passed along, so 1 stands for "b2".
        QCOMPARE(entry.value("selectedDevice").toInt(), 1);
        QCOMPARE(entry.value("deviceSerials").toList().at(1).toString(), QStringLiteral("b2"));
        const QVariantList processors = entry.value("processorIds").toList();
        QCOMPARE(processors.size(), 1);
        QCOMPARE(processors.first().toMap().value("ProcessorId").toInt(),
                 int(ProcessorController::KQuaternionProcessorMahony));
        QCOMPARE(entry.value("outputTracks").toList().first().toMap().value("TrackId").toInt(),
                 int(Track::DSP_QUAT_MAHONY));
        // A null variant is the answer for an id that has no entry to give, be it negative or a
        // named plot constant.
        QVERIFY(catalogue.entryFor(-1, {}, 0, {}).isNull());
        QVERIFY(catalogue.entryFor(PlotterBackend::KBallDetection, {}, 0, {}).isNull());
    }
};

KORVAN_TEST_MAIN(TestPlotterCatalogue)
#include "tst_plottercatalogue.moc"
