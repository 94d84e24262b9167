// The running edition's export run: one export per kit of the run in the thread pool, each with
// the kit's foot sensors and its tag track, counted until the last reports; the run's layout.
#include "../../export/exportfixtures.h"
#include "../../processing/sessionfixture.h"
#include "edition.h"
#include "editions.h"
#include "kit.h"
#include "measurement.h"
#include "measurementexport.h"
#include "simrunner.h"
#include "tempaexporter.h"
#include "tempameasurement.h"
#include "tempaprocessor.h"
#include "testenvironment.h"
#include "testlog.h"
#include "track.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace exportfixtures;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Kit *runningKit(quint64 id, const QString &name, const QString &left, const QString &right)
{
    auto *kit = new Kit(id);
    kit->setKitAttribute(TempaExporter::ATTR_KIT_NAME, name);
    kit->setKitAttribute(TempaExporter::ATTR_LEFT_SERIAL, left);
    kit->setKitAttribute(TempaExporter::ATTR_RIGHT_SERIAL, right);
    return kit;
}

// Two kits of one run: kit a0 with both foot sensors and its tag track, kit b0 with a left sensor only
// and no tags. Rate 64 Hz, run 7 started with the recording at 10:00:00.000.
Measurement *runningMeasurement()
{
    auto *m = new Measurement(nullptr, 0x7e3a);
    m->setMeasurementType(Edition::Tempa);
    m->setLabelText(QStringLiteral("Anna"));
    m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 2), Qt::UTC));
    m->setSamplingRate(64);
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 7);
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME),
                    QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    for (quint64 serial : {0x11, 0x12, 0x21}) {
        m->addDevice(serial);
        Track *acc = m->addTrackForDevice(serial, Track::MPU9250_ACC_X_RAW, 0);
        acc->addScalarSample(0, 0.25);
        acc->addScalarSample(4000, 0.5); // 62.5 s after the start
    }
    Track *tags = m->addTrackForDevice(0xa0, Track::USER_TAG_ONE, 0);
    tags->AddVariantMapSample(64, {{QStringLiteral("text"), QStringLiteral("3")}});
    tags->AddVariantMapSample(128, {{QStringLiteral("text"), QStringLiteral("Start")}});
    m->addKit(runningKit(0xa0, QStringLiteral("Kit A"), QStringLiteral("11"), QStringLiteral("12")));
    m->addKit(runningKit(0xb0, QStringLiteral("Kit B"), QStringLiteral("21"), QStringLiteral("0")));
    return m;
}

// A run as the running stage leaves it, for the export: two feet of the simulator's runner at
// 1000 Hz for 20 s (contacts, acceleration and gyroscope every 10 ms), split at 2, 8, 14 and 19 s,
// and processed (contact times, step rate, flight time, orientation, split averages).
session::MeasurementPtr processedRun(quint64 kitId, quint64 left, quint64 right)
{
    session::MeasurementPtr m = session::makeMeasurement();
    m->setMeasurementType(Edition::Tempa);
    m->setLabelText(QStringLiteral("Ben"));
    m->setSamplingRate(1000);
    const QDateTime start(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC);
    m->setStartTime(start);
    m->setStopTime(start.addSecs(20));
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_NUMBER), 2);
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_START_TIME), start.addSecs(2));
    m->setAttribute(QString::number(TempaMeasurement::ATTR_TEMPA_RUN_STOP_TIME), start.addSecs(19));
    for (quint64 foot : {left, right}) {
        m->addDevice(foot);
        session::Samples contacts, at;
        for (quint32 n = 0; n < 20000; ++n) {
            if (const int ms = devsim::SimRunner::contactEndingAt(foot ^ m->getId(), n, 1000)) {
                contacts.append(qMakePair(quint32(contacts.size()), double(ms)));
                at.append(qMakePair(quint32(at.size()), double(n)));
            }
        }
        session::addScalarTrack(m.get(), foot, Track::DSP_GROUND_CONTACT_TIME, contacts);
        session::addScalarTrack(m.get(), foot, Track::DSP_GROUND_CONTACT_TIME_TIME, at);
        // The sensor's second generation of the same contacts (its catalogue name is "GCT" too).
        session::Samples contactsV2 = contacts;
        for (auto &contact : contactsV2)
            contact.second += 3.0;
        session::addScalarTrack(m.get(), foot, Track::DSP_GROUND_CONTACT_TIME_V2, contactsV2);
        session::addScalarTrack(m.get(), foot, Track::DSP_GROUND_CONTACT_TIME_TIME_V2, at);
        const int motion[] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                              Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW};
        for (int i = 0; i < 6; ++i) {
            session::Samples values;
            for (quint32 n = 0; n < 20000; n += 10)
                values.append(qMakePair(n, (i == 2 ? 1.0 : 0.0) + 0.01 * ((n / 10 + quint32(i)) % 7)));
            session::addScalarTrack(m.get(), foot, motion[i], values);
        }
    }
    m->addKit(
        runningKit(kitId, QStringLiteral("Ben"), QString::number(left, 16), QString::number(right, 16)));
    Track *tags = m->getTrackList(kitId)->AddTrack(KorvanFactory::createTrack(Track::USER_TAG_ONE), true);
    const QStringList texts{"Start", "1", "2", "End"};
    const quint32 splitAt[] = {2000, 8000, 14000, 19000};
    for (int i = 0; i < texts.size(); ++i)
        tags->AddVariantMapSample(splitAt[i], {{QStringLiteral("text"), texts.at(i)}});
    tags->saveAndReleaseAll();
    TempaProcessor processor;
    processor.addMeasurement(m.get());
    processor.startProcessing();
    return m;
}

// The running edition's export columns.
void applyRunningSettings()
{
    applyExportSettings({{"Exporter/offsetSampleNr", true},
                         {"Exporter/exportSampleTime", true},
                         {"Exporter/exportSecond", false},
                         {"Exporter/exportDate", false}});
}

} // namespace

class TestTempaExport : public QObject
{
    Q_OBJECT

    session::MeasurementPtr m_run;

    // The finished report of a run whose files all lie in folder.
    static QString doneText(const QString &folder)
    {
        return QStringLiteral("Done Exporting measurement\nFiles written to: ") +
               QDir::toNativeSeparators(QDir::cleanPath(folder));
    }

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Nemba)));
        registerEditions();
    }

    void cleanupTestCase() { m_run.reset(); }

    void runOverTwoKitsCountsEveryDeviceAndReportsOnce()
    {
        clearExports();
        applyRunningSettings();
        QScopedPointer<Measurement> m(runningMeasurement());
        MeasurementExport run;
        ProgressLog progress;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        QSignalSpy allDone(m.data(), &Measurement::allExportsDone);

        m->Export({}, {}, qMakePair(quint32(0), quint32(0)));
        QVERIFY(run.isRunning());
        QCOMPARE(m->getPendingExports(), 5); // left, right and tags of a0; left and tags of b0
        QVERIFY(finished.wait(korvanTestTimeout(20000)));
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QCOMPARE(m->getFinishedExports(), 5);
        QCOMPARE(allDone.count(), 1);
        // The two kits' folders lie in the exports folder, which the message names.
        QCOMPARE(progress.count(doneText(exportsPath())), 1);
        QVERIFY(!run.isRunning());

        const QString a = QStringLiteral("Export_Kit_A_Run7_150126_100000/Kit_A_Run7_150126_100000");
        const QString b = QStringLiteral("Export_Kit_B_Run7_150126_100000/Kit_B_Run7_150126_100000");
        QCOMPARE(exportedFiles(),
                 QStringList({a + ".csv", a + "_Left.csv", a + "_Right.csv", b + ".csv", b + "_Left.csv"}));

        // The run's header, its elapsed time and the sample numbers counted from the first tag.
        const QByteArray left = readFile(exportsPath() + a + "_Left.csv");
        QVERIFY(left.contains("\nAthlete:\tAnna\n"));
        QVERIFY(left.contains("\nSensors (L/R):\t(11/12)\n"));
        QVERIFY(left.contains("\nSampling rate:\t64Hz\n"));
        QVERIFY(left.contains("\nRun Description:\t(no description)\n"));
        QVERIFY2(left.contains("\nSampleNr\tSampleTime\tAcc. X [g]\t\n"), left.constData());
        QVERIFY2(left.contains("\n3936\t00:01:02.500\t0.5000\t\n"), left.constData());
        // Split numbers are named, other tag texts stay as they are.
        // Rows before the first tag count from below zero (64 samples before it), never from the
        // top of the 32-bit numbers.
        QVERIFY2(left.contains("\nSampleNr\tSampleTime\tAcc. X [g]\t\n-64\t00:00:00.000\t0.2500\t\n"),
                 left.constData());
        const QByteArray tags = readFile(exportsPath() + a + ".csv");
        QVERIFY2(tags.contains("\n0\t00:00:01.000\t\"Split 3\"\t\n"), tags.constData());
        QVERIFY2(tags.contains("\n64\t00:00:02.000\t\"Start\"\t\n"), tags.constData());
    }

    // Every file of a processed run, in each layout: each row has as many fields as the title row,
    // and every column of the title row has a name (the split averages' vectors hold five values
    // under six columns; the run's rates and times and the compensated gyroscope are named).
    void processedRunRowsMatchTheirTitles_data()
    {
        QTest::addColumn<QVariantMap>("layout");
        QTest::addColumn<QString>("separator");
        // Fixed width cuts the titles to the field width: their names are checked in the others.
        QTest::addColumn<bool>("fullTitles");
        QTest::newRow("file per device") << QVariantMap{} << QStringLiteral("\t") << true;
        QTest::newRow("file per track")
            << QVariantMap{{"Exporter/exportSingleCSVFile", false}, {"Exporter/exportSeparateCSVFiles", true}}
            << QStringLiteral("\t") << true;
        QTest::newRow("fixed width, commas")
            << QVariantMap{{"Exporter/exportFixedWidth", true}, {"Exporter/exportSeparationChar", ","}}
            << QStringLiteral(",") << false;
    }
    void processedRunRowsMatchTheirTitles()
    {
        QFETCH(QVariantMap, layout);
        QFETCH(QString, separator);
        QFETCH(bool, fullTitles);
        constexpr quint64 kKit = 0xc0, kLeft = 0x31, kRight = 0x32;
        // Processed once for all layouts.
        if (!m_run)
            m_run = processedRun(kKit, kLeft, kRight);
        Measurement *m = m_run.get();
        QVERIFY(m->getTrack(kKit, Track::DSP_SPLIT_BASED_AVERAGES));
        QVERIFY(m->getTrack(kKit, Track::DSP_STRIDE_RATE_FILTERED));
        QVERIFY(m->getTrack(kLeft, Track::DSP_GYR_X_COMP));
        clearExports();
        QVariantMap settings{{"Exporter/offsetSampleNr", true},
                             {"Exporter/exportSampleTime", true},
                             {"Exporter/exportSecond", false},
                             {"Exporter/exportDate", false}};
        for (auto it = layout.constBegin(); it != layout.constEnd(); ++it)
            settings.insert(it.key(), it.value());
        applyExportSettings(settings);
        MeasurementExport run;
        QSignalSpy finished(&run, &MeasurementExport::finished);
        m->Export({}, {}, qMakePair(quint32(0), quint32(0)));
        QVERIFY(finished.wait(korvanTestTimeout(60000)));
        QCOMPARE(finished.at(0).at(1).toBool(), true);

        const QStringList files = exportedFiles();
        QVERIFY2(files.size() >= 3, qPrintable(files.join('\n')));
        if (layout.value(QStringLiteral("Exporter/exportSeparateCSVFiles")).toBool()) {
            // A file for every track of the feet and of the kit: none replaced another, and each
            // name says which track it holds.
            int tracks = 0;
            for (quint64 serial : {kLeft, kRight, kKit})
                tracks += m->getTrackList(serial)->getTrackIds().size();
            QVERIFY2(files.size() == tracks,
                     qPrintable(QStringLiteral("%1 files for %2 tracks:\n").arg(files.size()).arg(tracks) +
                                files.join('\n')));
            for (const QString &name : files)
                QVERIFY2(!name.endsWith(QStringLiteral("_.csv")), qPrintable(name));
        }
        QStringList titles;
        int splitRows = 0;
        for (const QString &name : files) {
            const QStringList lines =
                QString::fromUtf8(readFile(exportsPath() + name)).split('\n', Qt::SkipEmptyParts);
            int title = -1;
            for (int i = 0; i < lines.size() && title < 0; ++i)
                if (lines.at(i).startsWith(QStringLiteral("SampleNr")))
                    title = i;
            QVERIFY2(title >= 0, qPrintable(name));
            const QStringList columns = lines.at(title).split(separator);
            // Each cell ends in the separator: the last piece after it is empty.
            QVERIFY2(columns.last().isEmpty(), qPrintable(name));
            for (int c = 0; c + 1 < columns.size(); ++c) {
                const QString column = columns.at(c).trimmed();
                QVERIFY2(!column.isEmpty() && !column.startsWith(QStringLiteral("Unknown Trac")) &&
                             !column.startsWith(QStringLiteral("[")),
                         qPrintable(name + ": " + lines.at(title)));
            }
            titles << lines.at(title);
            const int lengthAt = columns.indexOf(QRegularExpression(QStringLiteral(".*Step Length.*")));
            const int countAt = columns.indexOf(QRegularExpression(QStringLiteral(".*Steps Count.*")));
            for (int i = title + 1; i < lines.size(); ++i) {
                const QStringList fields = lines.at(i).split(separator);
                KORVAN_VERIFY2(fields.size() == columns.size(),
                               qPrintable(QStringLiteral("%1 line %2: %3 fields under %4: %5")
                                              .arg(name)
                                              .arg(i + 1)
                                              .arg(fields.size())
                                              .arg(columns.size())
                                              .arg(lines.at(i))));
                // The step length the averages do not hold is an empty cell, not a number.
                if (lengthAt >= 0 && countAt >= 0 && fields.at(countAt).trimmed().toDouble() > 0) {
                    QVERIFY2(fields.at(lengthAt).trimmed().isEmpty(), qPrintable(lines.at(i)));
                    ++splitRows;
                }
            }
        }
        if (!fullTitles)
            return;
        // The whole run and its three splits.
        QCOMPARE(splitRows, 4);
        const QString all = titles.join('\n');
        for (const char *name :
             {"Step Rate [Hz]", "Step Rate (Average of 4) [Hz]", "Flight Time [ms]",
              "Flight Time (Average of 8) [ms]", "Gyr. X comp. [deg/s]", "Gyr. Z comp. [deg/s]"})
            QVERIFY2(all.contains(QLatin1String(name)), qPrintable(QLatin1String(name) + "\n" + all));
    }

    void refusedRunningExportStillReportsEachDevice()
    {
        applyRunningSettings();
        QScopedPointer<Measurement> m(runningMeasurement());
        TempaExporter exporter(nullptr, m.data());
        QCOMPARE(exporter.prepareExportedDevices(m->getKit(0xa0)), 3);
        QSignalSpy done(&exporter, &Exporter::exportDone);
        QVERIFY(!exporter.exportDevice(0xb0));
        QCOMPARE(done.count(), 3);
        for (const QList<QVariant> &report : done)
            QCOMPARE(report.at(2).toBool(), false);
    }
};

KORVAN_TEST_MAIN(TestTempaExport)
#include "tst_tempaexport.moc"
