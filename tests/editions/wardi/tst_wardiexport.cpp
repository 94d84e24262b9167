// The bed edition's export run: its one bed sensor exported in the run's thread, with the bed
// header and the bed tracks that hold samples.
#include "../../export/exportfixtures.h"
#include "edition.h"
#include "editions.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementexport.h"
#include "testenvironment.h"
#include "track.h"

#include <QSignalSpy>
#include <QtTest>

using namespace exportfixtures;

namespace {

// Gives an empty array when the file can't be opened, so a missing export fails the header check
// in the test instead of stopping here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWardiExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The current edition is set to another one than the type the measurement gets below, so
        // the two are told apart.
        Edition::setCurrent(Edition::fromIndex(int(Edition::Nemba)));
        registerEditions();
    }

    void bedExportHasItsHeaderAndThreeTracks()
    {
        // Leftovers of earlier runs would break the count of exactly one file below.
        clearExports();
        applyExportSettings({{"Exporter/exportSecond", false}, {"Exporter/exportDate", false}});
        // Declared before the run, so it is destroyed after it and the export never holds a
        // dangling measurement.
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xbed));
        m->setMeasurementType(Edition::Wardi);
        m->setLabelText(QStringLiteral("Bed 4"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(22, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 16), QTime(6, 0), Qt::UTC));
        m->setSamplingRate(1);
        m->addDevice(0xbe);
        m->addTrackForDevice(0xbe, Track::W40_RELEVANT_MOVEMENTS, 0)->addScalarSample(5, 2.0);
        m->addTrackForDevice(0xbe, Track::W40_FORCE_MEAN, 0);                        // no samples: no column
        m->addTrackForDevice(0xbe, Track::MS5637_TEMP, 0)->addScalarSample(5, 30.0); // not a bed column
        MeasurementExport run;
        // The spy has to be connected before the start: the signal comes during that call and a
        // later spy would miss it.
        QSignalSpy finished(&run, &MeasurementExport::finished);
        // The bed edition exports before the call returns.
        QVERIFY(run.start(m.data(), {}, {}, qMakePair(quint32(0), quint32(0))));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QByteArray text = readFile(exportsPath() + files.first());
        const QByteArray header = KorvanHelper::instance()->nameHostSoftware().toUtf8() + " Export: \t\n";
        QVERIFY2(text.startsWith(header), text.constData());
        QVERIFY(text.contains("\nMeasurement Name:\tBed 4\n"));
        // The times are those set above in UTC, with no shift to local time, and an empty line
        // follows them.
        QVERIFY(text.contains("\nStart Time:\t15.01.26 22:00:00\nStop Time:\t16.01.26 06:00:00\n\n"));
        // Counted from the end, so the header's length doesn't matter: the text's last newline
        // leaves an empty last piece, the single sample's row stands before it and the column
        // titles third from last. The exact comparison also fails if the empty force track or the
        // temperature track gets a column.
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.at(lines.size() - 3), QByteArray("SampleNr\tRelevant Movements [-]\t"));
    }
};

KORVAN_TEST_MAIN(TestWardiExport)
#include "tst_wardiexport.moc"
