// The CSV exporter: whole files of a small measurement under a table of
// settings against hand-written expected files, the files read back by
// Python's csv module, number and text cells against independent
// formatting, a full disk, and a week-long export's progress and cancel.
#include "csvbuffer.h"
#include "csvfilewriter.h"
#include "csvformat.h"
#include "csvoutput.h"
#include "edition.h"
#include "exporter.h"
#include "exportfixtures.h"
#include "filesystemfaults.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "testlog.h"
#include "track.h"
#include "trackchunk.h"
#include "tracklist.h"

#include <algorithm>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <sys/resource.h>

using namespace exportfixtures;

namespace {

const QString kSourceDir = QStringLiteral(KORVAN_EXPORT_TEST_DIR);

QByteArray expectedFile(const QString &name)
{
    QFile file(kSourceDir + QStringLiteral("/expected/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing expected file ") + name.toUtf8();
    QByteArray text = file.readAll();
    const KorvanHelper *helper = KorvanHelper::instance();
    text.replace("@PRODUCT@", helper->nameHostSoftware().toUtf8());
    text.replace("@REV@", helper->revisionHostSoftware().left(7).toUtf8());
    return text;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the csv-module check; returns its output, prefixed with "ok" when it passed.
QString pythonCheck(const QString &file, const QJsonObject &columns)
{
    const QString expectations = file + QStringLiteral(".expect.json");
    QFile json(expectations);
    if (!json.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write expectations");
    json.write(QJsonDocument(QJsonObject{{"precision", 4}, {"columns", columns}}).toJson());
    json.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {kSourceDir + QStringLiteral("/expected/check_csv.py"), file, expectations});
    python.waitForFinished(korvanTestTimeout(60000));
    const QString output = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    QFile::remove(expectations);
    return python.exitCode() == 0 && python.exitStatus() == QProcess::NormalExit ? output
                                                                                 : "failed: " + output;
}

QJsonObject samples(std::initializer_list<std::pair<int, double>> list)
{
    QJsonObject object;
    for (const auto &entry : list)
        object.insert(QString::number(entry.first), entry.second);
    return object;
}

// Stored samples of the golden measurement by column of the full layout
// (SampleNr, Second, Date, Acc X, Acc Y, Acc Z, Pressure, Temperature, Tag).
QJsonObject fullLayoutColumns()
{
    QJsonObject pressure;
    for (int s : {0, 1, 2, 3, 8, 9, 10, 11})
        pressure.insert(QString::number(s), 1000.0 + s / 4.0);
    return QJsonObject{{"3", samples({{2, 1.0}, {6, 0.25}})},
                       {"4", samples({{2, -2.0}, {6, 0.0}})},
                       {"5", samples({{2, 0.5}, {6, -1.0}})},
                       {"6", pressure},
                       {"7", samples({{0, -1.5}, {4, 21.125}, {8, 0.0625}})}};
}

// The same export in row blocks of another size.
class BlockExporter : public Exporter
{
public:
    BlockExporter(Measurement *measurement, quint32 blockSize) : Exporter(nullptr, measurement)
    {
        m_blockSize = blockSize;
    }
};

QMap<TrackChunk *, int> chunkUsage(Measurement *m, quint64 serial)
{
    QMap<TrackChunk *, int> usage;
    for (Track *track : m->findTrackList(serial)->getTracks()) {
        for (TrackChunk *chunk : track->getTrackChunks())
            usage.insert(chunk, chunk->getUsageCount());
    }
    return usage;
}

// The cell text of a track at row s, worked out from the lookup rule: the sample at s, else the
// nearest one below within the tolerance while the track goes on past s, else zero.
double cellValue(const QMap<quint32, double> &samples, quint32 s, quint32 tolerance)
{
    auto it = samples.upperBound(s);
    if (it == samples.cbegin())
        return 0.0;
    --it;
    const bool near = it.key() == s || (s - it.key() < tolerance && s <= samples.lastKey());
    return near ? it.value() : 0.0;
}

QByteArray fixedText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The data rows of an export file: the lines after the header block and the title row.
QList<QByteArray> dataRows(const QString &path)
{
    QList<QByteArray> lines = readFile(path).split('\n');
    return lines.mid(9);
}

// Two 64 Hz tracks of a few chunks each, saved and let go of, as processing leaves them: one on
// every number of [0, kStoredRows), one from 3000 on with a gap of [120000, 130000).
constexpr quint32 kStoredRows = 2 * 99968 + 7000;

Measurement *storedChunkMeasurement(quint64 id, quint64 serial)
{
    auto *m = new Measurement(nullptr, id);
    m->setLabelText(QStringLiteral("Stored"));
    m->setStartTime(QDateTime(QDate(2026, 2, 3), QTime(8, 0, 0), Qt::UTC));
    m->setStopTime(m->getStartTime().addSecs(kStoredRows / 64 + 1));
    m->setSamplingRate(64);
    const quint16 ids[] = {Track::MS5637_PRESS, Track::MS5637_TEMP};
    for (int k = 0; k < 2; ++k) {
        std::vector<quint32> numbers;
        std::vector<double> values;
        for (quint32 s = k ? 3000 : 0; s < kStoredRows; ++s) {
            if (k == 1 && s >= 120000 && s < 130000)
                continue;
            numbers.push_back(s);
            values.push_back(std::sin(s * 0.003 * (k + 1)) * 900.0 + k);
        }
        Track *track = m->addTrackForDevice(serial, ids[k], 0);
        track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
        track->saveAndReleaseAll();
        // As the chunk registry does for idle chunks.
        for (TrackChunk *chunk : track->getLoadedTrackChunks())
            track->releaseChunk(chunk);
    }
    return m;
}

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(int(Edition::Nemba)));
        QVERIFY(KorvanHelper::instance()->revisionHostSoftware().size() >= 7 ||
                KorvanHelper::instance()->revisionHostSoftware() == "unknown");
    }

    void goldenFiles_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("selection"); // empty: every track
        QTest::addColumn<QStringList>("files");    // exported name suffix => expected file
        QTest::addColumn<QStringList>("expected");

        const QString base = QStringLiteral("Golden_run_15-01-26_10-00-00_a1b2_a1b2");
        QTest::newRow("default TAB") << QVariantMap{} << int(Exporter::SamplingUnion) << QList<int>{}
                                     << QStringList{base + ".csv"} << QStringList{"default_tab.csv"};
        QTest::newRow("comma") << QVariantMap{{"Exporter/exportSeparationChar", ","}}
                               << int(Exporter::SamplingUnion) << QList<int>{} << QStringList{base + ".csv"}
                               << QStringList{"comma.csv"};
        QTest::newRow("fixed width, comma")
            << QVariantMap{{"Exporter/exportSeparationChar", ","}, {"Exporter/exportFixedWidth", true}}
            << int(Exporter::SamplingUnion) << QList<int>{} << QStringList{base + ".csv"}
            << QStringList{"fixed_comma.csv"};
        QTest::newRow("grid, empty lines off")
            << QVariantMap{{"Exporter/exportEmptyLines", false}} << int(Exporter::SamplingGrid)
            << QList<int>{} << QStringList{base + ".csv"} << QStringList{"grid_noempty.csv"};
        QTest::newRow("separate files of a selection")
            << QVariantMap{{"Exporter/exportSeparateCSVFiles", true}, {"Exporter/exportSingleCSVFile", false}}
            << int(Exporter::SamplingUnion) << QList<int>{Track::MS5637_PRESS, Track::USER_TAG_ONE}
            << QStringList{base + "_UserTagOne.csv", base + "_pressure.csv"}
            << QStringList{"separate_usertagone.csv", "separate_pressure.csv"};
    }

    void goldenFiles()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(int, mode);
        QFETCH(QList<int>, selection);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);

        clearExports();
        applyExportSettings(settings);
        QScopedPointer<Measurement> m(goldenMeasurement(0x601d));
        Exporter exporter(nullptr, m.data());
        exporter.setSampleLookupTolerance(2);
        exporter.setSamplingMode(mode);
        if (!selection.isEmpty()) {
            exporter.excludeAllTracks(kGoldenSerial);
            for (int id : selection)
                QVERIFY(exporter.includeTrack(id));
        }
        QSignalSpy done(&exporter, &Exporter::exportDone);
        QVERIFY(exporter.exportDevice(kGoldenSerial));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(2).toBool(), true);

        QCOMPARE(exportedFiles(), files);
        for (int i = 0; i < files.size(); ++i) {
            const QString path = exportsPath() + files.at(i);
            const QByteArray actual = readFile(path);
            const QByteArray wanted = expectedFile(expected.at(i));
            if (actual != wanted) {
                // Show the first differing line, not two whole files.
                const QList<QByteArray> a = actual.split('\n'), w = wanted.split('\n');
                for (int line = 0; line < qMax(a.size(), w.size()); ++line) {
                    const QByteArray al = a.value(line), wl = w.value(line);
                    QVERIFY2(al == wl, qPrintable(QStringLiteral("%1 line %2:\n got  %3\n want %4")
                                                      .arg(files.at(i))
                                                      .arg(line + 1)
                                                      .arg(QString::fromUtf8(al), QString::fromUtf8(wl))));
                }
            }
            const QJsonObject columns = expected.at(i) == "separate_pressure.csv"
                                            ? QJsonObject{{"3", fullLayoutColumns().value("6")}}
                                        : expected.at(i) == "separate_usertagone.csv" ? QJsonObject{}
                                                                                      : fullLayoutColumns();
            const QString check = pythonCheck(path, columns);
            QVERIFY2(check.startsWith("ok"), qPrintable(check));
        }
    }

    // A file per track: every track of the device gets a file of its own, named by its short name
    // as before unless another track of the device shares it, and each file holds its own track.
    // (Two generations of the contact time are both "GCT"; the split averages have no short name.)
    // A track without samples still gets its file: the header and its title, and no row.
    void perTrackFilesKeepEveryTrack_data()
    {
        QTest::addColumn<QVariantMap>("files"); // file name after the device's part => track id
        QTest::addColumn<QList<int>>("empty");  // ids of the tracks left without samples
        QTest::newRow("short names apart")
            << QVariantMap{{"_GCT.csv", int(Track::DSP_GROUND_CONTACT_TIME)},
                           {"_GCTTime.csv", int(Track::DSP_GROUND_CONTACT_TIME_TIME)}}
            << QList<int>{};
        QTest::newRow("short names alike")
            << QVariantMap{{"_GCTTime.csv", int(Track::DSP_GROUND_CONTACT_TIME_TIME)},
                           {"_Ground_Contact_Time.csv", int(Track::DSP_GROUND_CONTACT_TIME)},
                           {"_Ground_Contact_Time_V2.csv", int(Track::DSP_GROUND_CONTACT_TIME_V2)}}
            << QList<int>{};
        QTest::newRow("no short name")
            << QVariantMap{{"_GCT.csv", int(Track::DSP_GROUND_CONTACT_TIME)},
                           {"_Split_Based_Values.csv", int(Track::DSP_SPLIT_BASED_AVERAGES)}}
            << QList<int>{};
        QTest::newRow("long names alike too")
            << QVariantMap{{"_Acc_X_272.csv", int(Track::MPU9250_ACC_X_RAW)},
                           {"_Acc_X_2576.csv", int(Track::MOBILE_ACC_X)},
                           {"_Mag_X_ideal.csv", int(Track::MAG_X_IDEAL)},
                           {"_Mag_Z_ideal.csv", int(Track::MAG_Z_IDEAL)}}
            << QList<int>{};
        QTest::newRow("a track without samples")
            << QVariantMap{{"_GCT.csv", int(Track::DSP_GROUND_CONTACT_TIME)},
                           {"_GCTTime.csv", int(Track::DSP_GROUND_CONTACT_TIME_TIME)},
                           {"_Split_Based_Values.csv", int(Track::DSP_SPLIT_BASED_AVERAGES)}}
            << QList<int>{int(Track::DSP_GROUND_CONTACT_TIME_TIME), int(Track::DSP_SPLIT_BASED_AVERAGES)};
    }

    void perTrackFilesKeepEveryTrack()
    {
        QFETCH(QVariantMap, files);
        QFETCH(QList<int>, empty);
        constexpr quint64 kSerial = 0xc0de;
        clearExports();
        applyExportSettings(
            {{"Exporter/exportSeparateCSVFiles", true}, {"Exporter/exportSingleCSVFile", false}});
        Measurement m(nullptr, 0x7a11);
        m.setMeasurementType(Edition::Nemba);
        m.setLabelText(QStringLiteral("Tracks"));
        m.setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
        m.setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 3), Qt::UTC));
        m.setSamplingRate(4);
        m.addDevice(kSerial);
        for (const QVariant &id : files) {
            Track *track = m.addTrackForDevice(kSerial, quint16(id.toInt()), 0);
            if (empty.contains(id.toInt()))
                continue;
            if (track->getSampleKind() == SampleVector) {
                track->addVectorSample(1, {180.0, 178.0, 182.0, 4.0, 2.5, 0.0});
            } else {
                track->addScalarSample(1, 170.0);
                track->addScalarSample(3, 175.0);
            }
        }
        Exporter exporter(nullptr, &m);
        QVERIFY(exporter.exportDevice(kSerial));

        const QString base = QStringLiteral("Tracks_15-01-26_10-00-00_c0de_c0de");
        QStringList expected;
        for (const QString &name : files.keys())
            expected << base + name;
        QCOMPARE(exportedFiles(), expected);
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            const QList<QByteArray> lines = readFile(exportsPath() + base + it.key()).split('\n');
            // The title row follows the header block; it names this file's track and no other.
            QVERIFY(lines.size() > 8);
            const QString titles = QString::fromUtf8(lines.at(8));
            const TrackTypeInfo info = Track::getTrackTypeInfo(quint16(it.value().toInt()));
            const QString first = info.kind == SampleVector ? info.longName + QLatin1Char(' ')
                                                            : info.longName + " [" + info.unit + "]\t";
            QVERIFY2(titles.startsWith(QStringLiteral("SampleNr\tSecond\tDate\t") + first),
                     qPrintable(it.key() + ": " + titles));
            // Rows are the track's own samples (1 and 3, or the one vector sample at 1): none
            // for a track without samples.
            QList<QByteArray> rows = lines.mid(9);
            rows.removeAll(QByteArray());
            if (empty.contains(it.value().toInt()))
                QVERIFY2(rows.isEmpty(), qPrintable(it.key() + ": " + rows.value(0)));
            else
                QVERIFY2(!rows.isEmpty() && rows.first().startsWith("1\t"), qPrintable(it.key()));
        }
    }

    // Rows and lookups across block seams come out as in one block, and every block gives back
    // exactly the chunk use it took.
    void blockSeamsChangeNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<quint32>("blockSize");
        QTest::addColumn<QString>("expected");
        for (quint32 size : {1u, 2u, 3u, 4u, 5u, 7u, 11u}) {
            QTest::addRow("union, block %u", size)
                << int(Exporter::SamplingUnion) << size << "default_tab.csv";
            QTest::addRow("grid, block %u", size)
                << int(Exporter::SamplingGrid) << size << "grid_noempty.csv";
        }
    }

    void blockSeamsChangeNothing()
    {
        QFETCH(int, mode);
        QFETCH(quint32, blockSize);
        QFETCH(QString, expected);
        clearExports();
        applyExportSettings({{"Exporter/exportEmptyLines", mode == int(Exporter::SamplingUnion)}});
        QScopedPointer<Measurement> m(goldenMeasurement(0x5ea));
        const QMap<TrackChunk *, int> before = chunkUsage(m.data(), kGoldenSerial);
        BlockExporter exporter(m.data(), blockSize);
        exporter.setSampleLookupTolerance(2);
        exporter.setSamplingMode(mode);
        QVERIFY(exporter.exportDevice(kGoldenSerial));
        QCOMPARE(chunkUsage(m.data(), kGoldenSerial), before);
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(readFile(exportsPath() + files.first()), expectedFile(expected));
    }

    // Tracks sampled alike, and the same tracks with a gap, a late start or an empty vector track
    // beside them, over several read windows and row blocks: every cell is the sample the lookup
    // rule picks, worked out here from the samples.
    void alignedTracksShowTheirSamples_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<quint32>("blockSize");
        for (const char *layout : {"alike", "gap", "late start", "empty vector", "sparse vector"}) {
            QTest::addRow("%s, one block", layout) << QString::fromLatin1(layout) << 100000u;
            QTest::addRow("%s, blocks of 6001", layout) << QString::fromLatin1(layout) << 6001u;
        }
    }

    void alignedTracksShowTheirSamples()
    {
        QFETCH(QString, layout);
        QFETCH(quint32, blockSize);
        clearExports();
        applyExportSettings({{"Exporter/exportSecond", false}});
        constexpr quint32 kSamples = 10000;
        constexpr quint32 kTolerance = 10;
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xa11));
        m->setLabelText(QStringLiteral("Aligned"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 7), Qt::UTC));
        m->setStopTime(m->getStartTime().addSecs(kSamples / 64 + 1));
        m->setSamplingRate(64);
        const quint64 serial = 0xa1;
        QList<QMap<quint32, double>> scalars;
        const quint16 ids[] = {Track::MS5637_PRESS, Track::MS5637_TEMP, Track::MPU9250_ACC_X_RAW};
        for (int k = 0; k < 3; ++k) {
            QMap<quint32, double> samples;
            for (quint32 s = 0; s < kSamples; ++s) {
                if (k == 2 && layout == "gap" && s >= 5000 && s < 5020)
                    continue;
                if (k == 2 && layout == "late start" && s < 4100)
                    continue;
                samples.insert(s, std::sin(s * 0.01 * (k + 1)) * (k + 1) * 37.0);
            }
            const std::vector<quint32> numbers(samples.keyBegin(), samples.keyEnd());
            const std::vector<double> values(samples.cbegin(), samples.cend());
            m->addTrackForDevice(serial, ids[k], 0)
                ->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
            scalars << samples;
        }
        QMap<quint32, QList<double>> vectors;
        if (layout == "empty vector" || layout == "sparse vector") {
            Track *vector = m->addTrackForDevice(serial, Track::MPU9250_ACC_XYZ_RAW, 0);
            if (layout == "sparse vector") {
                for (quint32 s = 3; s < kSamples; s += 64) {
                    vectors.insert(s, {s / 8.0, -1.0 * s, 0.5});
                    vector->addVectorSample(s, vectors.value(s));
                }
            }
        }

        BlockExporter exporter(m.data(), blockSize);
        exporter.setSampleLookupTolerance(kTolerance);
        exporter.setSamplingMode(Exporter::SamplingUnion);
        QVERIFY(exporter.exportDevice(serial));
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QList<QByteArray> rows = dataRows(exportsPath() + files.first());
        QCOMPARE(rows.size(), int(kSamples) + 1);
        QCOMPARE(rows.last(), QByteArray());
        for (quint32 s = 0; s < kSamples; ++s) {
            // The columns follow the ascending track ids.
            QMap<quint16, QByteArray> cells;
            for (int k = 0; k < 3; ++k)
                cells.insert(ids[k], fixedText(cellValue(scalars[k], s, kTolerance)) + '\t');
            if (layout == "empty vector" || layout == "sparse vector") {
                QByteArray vectorCells;
                QList<double> values = {0.0, 0.0, 0.0};
                auto it = vectors.upperBound(s);
                if (it != vectors.cbegin()) {
                    --it;
                    if (it.key() == s || (s - it.key() < kTolerance && s <= vectors.lastKey()))
                        values = it.value();
                }
                for (double value : values)
                    vectorCells += fixedText(value) + '\t';
                cells.insert(Track::MPU9250_ACC_XYZ_RAW, vectorCells);
            }
            QByteArray expected = QByteArray::number(s) + '\t' +
                                  m->getStartTime().addSecs(s / 64).toString("dd.MM.yy hh:mm:ss").toLatin1() +
                                  '\t';
            for (const QByteArray &cell : qAsConst(cells))
                expected += cell;
            KORVAN_VERIFY2(
                rows.at(int(s)) == expected,
                qPrintable(QStringLiteral("row %1: %2 vs %3")
                               .arg(s)
                               .arg(QString::fromLatin1(rows.at(int(s))), QString::fromLatin1(expected))));
        }
    }

    // Tracks of several chunks each (with a gap, a late start and a partly filled last chunk),
    // exported from their stored files as after processing (read a window at a time, nothing
    // loaded) and again with every chunk in memory: the files are the same to the byte.
    void storedChunksExportAsLoaded_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("union") << int(Exporter::SamplingUnion);
        QTest::newRow("grid") << int(Exporter::SamplingGrid);
    }

    void storedChunksExportAsLoaded()
    {
        QFETCH(int, mode);
        clearExports();
        applyExportSettings({{"Exporter/exportEmptyLines", false}});
        const quint64 serial = 0xc5;
        QScopedPointer<Measurement> m(
            storedChunkMeasurement(mode == int(Exporter::SamplingUnion) ? 0xc51 : 0xc52, serial));
        QList<Track *> tracks = m->findTrackList(serial)->getTracks();
        QCOMPARE(tracks.size(), 2);
        QVERIFY(tracks.at(0)->getTrackChunks().size() >= 3);

        auto exportOnce = [&]() {
            clearExports();
            Exporter exporter(nullptr, m.data());
            exporter.setSampleLookupTolerance(3);
            exporter.setSamplingMode(mode);
            const bool ok = exporter.exportDevice(serial);
            const QStringList files = exportedFiles();
            return ok && files.size() == 1 ? readFile(exportsPath() + files.first()) : QByteArray();
        };
        const QByteArray fromFiles = exportOnce();
        QVERIFY(!fromFiles.isEmpty());
        for (Track *track : qAsConst(tracks)) {
            for (TrackChunk *chunk : track->getTrackChunks())
                QVERIFY(!chunk->isDataLoaded());
        }
        for (Track *track : qAsConst(tracks))
            track->requestData(0, 0xFFFFFFFFu);
        const QByteArray fromMemory = exportOnce();
        for (Track *track : qAsConst(tracks))
            track->releaseData(0, 0xFFFFFFFFu);
        QVERIFY(fromFiles == fromMemory);
        // Every number of the first track has its row, in either mode.
        QCOMPARE(dataRows(exportsPath() + exportedFiles().first()).size(), int(kStoredRows) + 1);
    }

    // A chunk file cut short on disk: the export fails with a message that names it, and leaves no file.
    void damagedChunkFileFailsTheExport()
    {
        clearExports();
        applyExportSettings({});
        const quint64 serial = 0xc6;
        QScopedPointer<Measurement> m(storedChunkMeasurement(0xc61, serial));
        Track *track = m->findTrackList(serial)->getTracks().at(0);
        const QString chunkPath = track->getTrackChunks().at(1)->getAbsoluteFileName();
        QFile chunkFile(chunkPath);
        QVERIFY(chunkFile.resize(chunkFile.size() - 100));
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        Exporter exporter(nullptr, m.data());
        exporter.setSamplingMode(Exporter::SamplingUnion);
        QVERIFY(!exporter.exportDevice(serial));
        QVERIFY2(exporter.errorText().contains(chunkPath), qPrintable(exporter.errorText()));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(exportedFiles(), QStringList());
    }

    // Date cells over minutes, an hour and midnight, from a start at an odd second and an odd
    // offset, in formats with and without seconds, seconds that are not zero-padded or not last,
    // quoted cells and fixed-width cells: each is the start time plus the whole second, formatted
    // by the date-time type itself.
    void dateCellsFollowTheClock_data()
    {
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<int>("offset");
        QTest::newRow("default") << "dd.MM.yy"
                                 << "hh:mm:ss"
                                 << "\t" << false << 0;
        QTest::newRow("seconds not padded") << "d.M.yyyy"
                                            << "h:m:s"
                                            << "\t" << false << 0;
        QTest::newRow("no seconds") << "dd.MM.yy"
                                    << "hh:mm"
                                    << "\t" << false << 0;
        QTest::newRow("seconds first") << "yyyy-MM-dd"
                                       << "ss mm hh"
                                       << "\t" << false << 0;
        QTest::newRow("twelve hours") << "dd.MM.yy"
                                      << "hh:mm:ss ap"
                                      << "\t" << false << 0;
        QTest::newRow("quoted") << "dd, MM"
                                << "hh:mm:ss"
                                << "," << false << 0;
        QTest::newRow("fixed width cuts the seconds") << "dd.MM.yy"
                                                      << "hh:mm:ss"
                                                      << "\t" << true << 0;
        QTest::newRow("fixed width keeps the seconds") << "dd"
                                                       << "hh:mm:ss"
                                                       << "," << true << 0;
        QTest::newRow("offset of 30 s") << "dd.MM.yy"
                                        << "hh:mm:ss"
                                        << "\t" << false << 30;
    }

    void dateCellsFollowTheClock()
    {
        QFETCH(QString, dateFormat);
        QFETCH(QString, timeFormat);
        QFETCH(QString, separator);
        QFETCH(bool, fixedWidth);
        QFETCH(int, offset);
        clearExports();
        applyExportSettings({{"Exporter/exportSampleNr", false},
                             {"Exporter/exportSecond", false},
                             {"Exporter/exportSeparationChar", separator},
                             {"Exporter/exportFixedWidth", fixedWidth},
                             {"dateFormat", dateFormat},
                             {"timeFormat", timeFormat}});
        constexpr quint32 kSamples = 3600;
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xda7e));
        m->setLabelText(QStringLiteral("Clock"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(23, 58, 37), Qt::OffsetFromUTC, offset));
        m->setStopTime(m->getStartTime().addSecs(kSamples / 2 + 1));
        m->setSamplingRate(2);
        Track *track = m->addTrackForDevice(0xd1, Track::MS5637_PRESS, 0);
        // Half an hour at 2 Hz with a gap of 150 s, so some minutes start late.
        for (quint32 s = 0; s < kSamples; ++s) {
            if (s < 1000 || s >= 1300)
                track->addScalarSample(s, 1.5);
        }
        Exporter exporter(nullptr, m.data());
        exporter.setSampleLookupTolerance(0);
        exporter.setSamplingMode(Exporter::SamplingUnion);
        QVERIFY(exporter.exportDevice(0xd1));
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QList<QByteArray> rows = dataRows(exportsPath() + files.first());
        const QByteArray sep = separator.toLatin1();
        const QByteArray value = fixedWidth ? QByteArray("0000001.5000") : QByteArray("1.5000");
        const QString format = dateFormat + QLatin1Char(' ') + timeFormat;
        int row = 0;
        for (quint32 s = 0; s < kSamples; ++s) {
            if (s >= 1000 && s < 1300)
                continue;
            QString text = m->getStartTime().addSecs(s / 2).toString(format);
            if (fixedWidth)
                text = text.left(12).leftJustified(12, QLatin1Char(' '));
            QByteArray cell = text.toLatin1();
            if (cell.contains(sep))
                cell = '"' + cell + '"';
            const QByteArray expected = cell + sep + value + sep;
            KORVAN_VERIFY2(
                row < rows.size() && rows.at(row) == expected,
                qPrintable(QStringLiteral("sample %1: %2 vs %3")
                               .arg(s)
                               .arg(QString::fromLatin1(rows.value(row)), QString::fromLatin1(expected))));
            ++row;
        }
        QCOMPARE(rows.mid(row), QList<QByteArray>{QByteArray()});
    }

    // A value stands for the rows after it only inside its own chunk: where the next chunk starts
    // later, the rows between show what the track's own lookup gives there (0.0), in memory and
    // from the stored chunk files alike.
    void rowsBetweenChunksShowTheTrackLookup_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("chunks in memory") << false;
        QTest::newRow("chunks stored and let go of") << true;
    }
    void rowsBetweenChunksShowTheTrackLookup()
    {
        QFETCH(bool, stored);
        clearExports();
        applyExportSettings({{"Exporter/exportSecond", false}, {"Exporter/exportDate", false}});
        constexpr quint32 kTolerance = 20;
        const quint64 serial = 0xba;
        QScopedPointer<Measurement> m(new Measurement(nullptr, stored ? 0xba2 : 0xba1));
        m->setLabelText(QStringLiteral("Battery"));
        m->setStartTime(QDateTime(QDate(2026, 2, 3), QTime(8, 0), Qt::UTC));
        m->setStopTime(m->getStartTime().addSecs(3600));
        m->setSamplingRate(64);
        Track *track = m->addTrackForDevice(serial, Track::MS5637_PRESS, 0);
        // A full first chunk, then a gap of 9 numbers before the second, and a gap of 5 inside it.
        const quint32 perChunk = track->getMaxNumberOfSamplesPerChunk();
        for (quint32 s = 0; s < perChunk; ++s)
            track->addScalarSample(s, 4000.0 + s % 97);
        for (quint32 s = perChunk + 9; s < perChunk + 60000; ++s) {
            if (s < perChunk + 30000 || s > perChunk + 30004)
                track->addScalarSample(s, 4000.0 + s % 89);
        }
        QCOMPARE(track->getTrackChunks().size(), 2);
        QCOMPARE(track->getTrackChunks().at(1)->getMinSample(), perChunk + 9);
        if (stored) {
            QVERIFY(track->saveAndReleaseAll());
            for (TrackChunk *chunk : track->getLoadedTrackChunks())
                track->releaseChunk(chunk);
        }
        Exporter exporter(nullptr, m.data());
        exporter.setSampleLookupTolerance(kTolerance);
        exporter.setSamplingMode(Exporter::SamplingGrid);
        QVERIFY(exporter.exportDevice(serial));
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QList<QByteArray> rows = dataRows(exportsPath() + files.first());
        const quint32 last = perChunk + 60000 - 1;
        QCOMPARE(rows.size(), int(last + 1) + 1); // and the empty piece after the last line end
        track->requestData(0, last);
        for (quint32 s = 0; s <= last; ++s) {
            const double value =
                track->getScalarSample(s, nullptr, nullptr, kTolerance, Track::SEARCH_BACKWARD);
            const QByteArray expected = QByteArray::number(s) + '\t' + fixedText(value) + '\t';
            if (rows.at(int(s)) != expected) {
                track->releaseData(0, last);
                QFAIL(qPrintable(
                    QStringLiteral("sample %1: %2 instead of %3")
                        .arg(s)
                        .arg(QString::fromLatin1(rows.at(int(s))), QString::fromLatin1(expected))));
            }
        }
        track->releaseData(0, last);
        // The rows between the chunks are zeros, the gap inside the second chunk shows the last value.
        QCOMPARE(rows.at(int(perChunk)), QByteArray::number(perChunk) + "\t0.0000\t");
        QCOMPARE(rows.at(int(perChunk + 30002)), QByteArray::number(perChunk + 30002) + '\t' +
                                                     fixedText(4000.0 + (perChunk + 29999) % 89) + '\t');
    }

    // Rows span what is stored, not the difference of the stored wall-clock start and stop: a
    // recording across the autumn clock change (01:50 summer time to 02:10 winter time, 80 minutes)
    // and one without a stop time export every sample, with the local times of start + seconds.
    void rowsSpanTheStoredSamples_data()
    {
        // The stored stop, 02:10 on the clock, read back as its first (summer time) or its second
        // (winter time) occurrence, or no stop time at all (-1).
        QTest::addColumn<int>("stopOffsetHours");
        QTest::addColumn<quint32>("samples");
        QTest::newRow("clock change, stop read as the first 02:10") << 2 << 4800u;
        QTest::newRow("clock change, stop read as the second 02:10") << 1 << 4800u;
        QTest::newRow("without a stop time") << -1 << 600u;
    }
    void rowsSpanTheStoredSamples()
    {
        QFETCH(int, stopOffsetHours);
        QFETCH(quint32, samples);
        const bool withStop = stopOffsetHours > 0;
        const QByteArray oldZone = qgetenv("TZ");
        // Central European time with its rules, without the zone database.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
        clearExports();
        applyExportSettings({{"Exporter/exportSecond", false}});
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xd50 + quint64(stopOffsetHours + 1)));
        m->setLabelText(QStringLiteral("Night"));
        m->setStartTime(QDateTime(QDate(2026, 10, 25), QTime(1, 50), Qt::LocalTime));
        // A local time whose clock reads 02:10, at the one or the other of the two moments it does.
        const QDateTime stopUtc =
            QDateTime(QDate(2026, 10, 25), QTime(2, 10), Qt::UTC).addSecs(-3600 * stopOffsetHours);
        m->setStopTime(withStop ? stopUtc.toLocalTime() : QDateTime());
        if (withStop)
            QCOMPARE(m->getStopTime().time(), QTime(2, 10));
        m->setSamplingRate(1);
        Track *track = m->addTrackForDevice(0xd5, Track::MS5637_PRESS, 0);
        for (quint32 s = 0; s < samples; ++s)
            track->addScalarSample(s, 1000.0 + s % 7);
        Exporter exporter(nullptr, m.data());
        exporter.setSamplingMode(Exporter::SamplingUnion);
        const bool exported = exporter.exportDevice(0xd5);
        const QStringList files = exportedFiles();
        const QList<QByteArray> rows =
            files.size() == 1 ? dataRows(exportsPath() + files.first()) : QList<QByteArray>();
        qputenv("TZ", oldZone);
        if (oldZone.isNull())
            qunsetenv("TZ");
        tzset();
        QVERIFY(exported);
        QCOMPARE(files.size(), 1);
        QCOMPARE(rows.size(), int(samples) + 1);
        // 01:50 summer time is 23:50 UTC; the clocks go back from 03:00 to 02:00 at 01:00 UTC.
        const QDateTime startUtc(QDate(2026, 10, 24), QTime(23, 50), Qt::UTC);
        const QDateTime change(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC);
        for (quint32 s = 0; s < samples; ++s) {
            const QDateTime utc = startUtc.addSecs(s);
            const QString local =
                utc.addSecs(utc < change ? 7200 : 3600).toString(QStringLiteral("dd.MM.yy hh:mm:ss"));
            const QByteArray expected =
                QByteArray::number(s) + '\t' + local.toLatin1() + '\t' + fixedText(1000.0 + s % 7) + '\t';
            QVERIFY2(rows.at(int(s)) == expected, qPrintable(QStringLiteral("sample %1: %2 instead of %3")
                                                                 .arg(s)
                                                                 .arg(QString::fromLatin1(rows.at(int(s))),
                                                                      QString::fromLatin1(expected))));
        }
        if (withStop)
            QCOMPARE(rows.at(int(samples) - 1).mid(5, 17), QByteArray("25.10.26 02:09:59"));
    }

    // Rows up to the last sample number there is: the block walk ends there.
    void rangeAtTheTopOfTheNumbers()
    {
        clearExports();
        applyExportSettings({{"Exporter/exportDate", false}});
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0x70b));
        m->setLabelText(QStringLiteral("Top"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
        m->setSamplingRate(1);
        Track *track = m->addTrackForDevice(0x70, Track::MS5637_PRESS, 0);
        for (quint32 s = 0xFFFFFFFAu; s != 0; ++s)
            track->addScalarSample(s, 1.0);
        BlockExporter exporter(m.data(), 4);
        exporter.setSampleRange(0xFFFFFFF0u, 0xFFFFFFFFu);
        exporter.setSamplingMode(Exporter::SamplingGrid);
        exporter.setSampleLookupTolerance(0);
        // In a pool thread as in the program: under a read of the measurement's lease.
        QFuture<bool> task = QtConcurrent::run([&exporter, &m] {
            const TrackLease lease = m->leaseTracks(0);
            const TrackLease::Read read = lease.read();
            return exporter.exportDevice(0x70);
        });
        // A walk that never ends is stopped, so the failure is reported rather than hanging.
        QElapsedTimer waited;
        waited.start();
        while (!task.isFinished() && waited.elapsed() < korvanTestTimeout(60000))
            QTest::qWait(10);
        const bool ended = task.isFinished();
        exporter.cancel();
        task.waitForFinished();
        QVERIFY(ended);
        QVERIFY(task.result());
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        const QList<QByteArray> lines = readFile(exportsPath() + files.first()).split('\n');
        const int title = lines.indexOf("SampleNr\tSecond\tPressure [mbar]\t");
        QVERIFY(title > 0);
        QList<QByteArray> rows;
        for (quint32 s = 0xFFFFFFFAu; s != 0; ++s)
            rows << QByteArray::number(s) + '\t' + QByteArray::number(s) + "\t1.0000\t";
        rows << QByteArray(); // the line end of the last row
        QCOMPARE(lines.mid(title + 1), rows);
    }

    // Fixed notation against printf, which formats with its own exact conversion.
    void fixedNumbersMatchPrintf()
    {
        QRandomGenerator random(20261215);
        QList<double> values = {0.0,     -0.0,   1.5,          -1.5,          0.00005,      -0.00005,
                                0.00015, 2.5e-5, 999999.99995, 1e15 + 0.5,    123456.78905, -7.25,
                                1e-300,  4.35,   0.1 + 0.2,    1e12 - 0.00005};
        for (int i = 0; i < 20000; ++i) {
            const double magnitude = std::pow(10.0, random.bounded(14.0) - 6.0);
            values << (random.bounded(2) ? -1 : 1) * magnitude * random.generateDouble();
        }
        // Exact halves of the last printed digit, where rounding must follow the binary value.
        for (int i = 0; i < 2000; ++i)
            values << (random.bounded(2000000) + 0.5) / 10000.0;
        for (int i = 0; i < 2000; ++i)
            values << (random.bounded(2000000) + 0.5) / 1000.0;
        for (double value : qAsConst(values)) {
            for (int precision : {0, 2, 3, 4, 7}) {
                for (int width : {0, 12}) {
                    char reference[512];
                    std::snprintf(reference, sizeof reference, width ? "%0*.*f" : "%*.*f", width, precision,
                                  value);
                    std::string ours;
                    csv::appendFixed(ours, value, precision, width);
                    KORVAN_VERIFY2(
                        ours == reference,
                        qPrintable(QStringLiteral("%1 (precision %2, width %3): %4 vs %5")
                                       .arg(value, 0, 'g', 17)
                                       .arg(precision)
                                       .arg(width)
                                       .arg(QString::fromStdString(ours), QString::fromLatin1(reference))));
                }
            }
        }
        std::string padded;
        csv::appendUInt(padded, 57, 12);
        QCOMPARE(QString::fromStdString(padded), QStringLiteral("000000000057"));
    }

    // Awkward values with their text worked out by hand from the cell rules: the sign kept on zero
    // and on values that round to zero, halves of the last digit that round to the even digit
    // because the binary value is exactly half, numbers around the eight- and sixteen-digit
    // groups, values too large for the integer route, zero fill after the sign, and the texts of
    // the non-finite values, blank-padded.
    void fixedCells_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << 0.0 << 4 << 0 << "0.0000";
        QTest::newRow("negative zero") << -0.0 << 4 << 0 << "-0.0000";
        QTest::newRow("negative zero, width") << -0.0 << 4 << 12 << "-000000.0000";
        QTest::newRow("tiny negative") << -1e-300 << 4 << 0 << "-0.0000";
        QTest::newRow("tiny positive") << 1e-300 << 4 << 0 << "0.0000";
        QTest::newRow("1.5") << 1.5 << 4 << 0 << "1.5000";
        QTest::newRow("1.5, width") << 1.5 << 4 << 12 << "0000001.5000";
        QTest::newRow("-1.5, width") << -1.5 << 4 << 12 << "-000001.5000";
        QTest::newRow("-7.25, precision 3, width 50")
            << -7.25 << 3 << 50
            << QStringLiteral("-") + QString(44, QLatin1Char('0')) + QStringLiteral("7.250");
        QTest::newRow("half below even") << 0.03125 << 4 << 0 << "0.0312";
        QTest::newRow("half above odd") << 0.09375 << 4 << 0 << "0.0938";
        QTest::newRow("negative half") << -0.03125 << 4 << 0 << "-0.0312";
        QTest::newRow("half, no decimals, to even 0") << 0.5 << 0 << 0 << "0";
        QTest::newRow("half, no decimals, up to 2") << 1.5 << 0 << 0 << "2";
        QTest::newRow("half, no decimals, down to 2") << 2.5 << 0 << 0 << "2";
        QTest::newRow("rounds up into a new digit") << 9.99996 << 4 << 0 << "10.0000";
        QTest::newRow("negative rounds up into a new digit") << -99.999999 << 4 << 0 << "-100.0000";
        QTest::newRow("last of eight digits") << 9999.5 << 4 << 0 << "9999.5000";
        QTest::newRow("first of nine digits") << 10000.0 << 4 << 0 << "10000.0000";
        QTest::newRow("longer than the width") << -123456789.0 << 4 << 12 << "-123456789.0000";
        QTest::newRow("below the integer route's limit") << 99999999.5 << 4 << 0 << "99999999.5000";
        QTest::newRow("beyond the integer route") << 100000000.25 << 4 << 0 << "100000000.2500";
        QTest::newRow("2^53") << 9007199254740992.0 << 4 << 0 << "9007199254740992.0000";
        QTest::newRow("1e20") << 1e20 << 2 << 0 << "100000000000000000000.00";
        QTest::newRow("nine decimals") << 0.001953125 << 9 << 0 << "0.001953125";
        QTest::newRow("nan") << nan << 4 << 0 << "nan";
        QTest::newRow("negative nan") << -nan << 4 << 0 << "nan";
        QTest::newRow("nan, width") << nan << 4 << 12 << "         nan";
        QTest::newRow("inf") << inf << 4 << 0 << "inf";
        QTest::newRow("-inf, width") << -inf << 4 << 12 << "        -inf";
    }

    // The same text whether written at a pointer (the row path) or appended to a buffer, and the
    // pointer path ends exactly after it, whatever it used of the room behind.
    void fixedCells()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(int, width);
        QFETCH(QString, text);
        std::vector<char> room(csv::kFixedRoom, '#');
        const char *end = csv::writeFixed(room.data(), value, precision, width);
        QCOMPARE(QString::fromLatin1(room.data(), int(end - room.data())), text);
        CsvBuffer buffer;
        buffer.append("x\t");
        csv::appendFixed(buffer, value, precision, width);
        QCOMPARE(QString::fromLatin1(buffer.data(), int(buffer.size())), QStringLiteral("x\t") + text);
    }

    void unsignedCells_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << 0 << "0";
        QTest::newRow("zero, width") << quint64(0) << 12 << "000000000000";
        QTest::newRow("57, width") << quint64(57) << 12 << "000000000057";
        QTest::newRow("eight digits") << quint64(99999999) << 0 << "99999999";
        QTest::newRow("nine digits") << quint64(100000000) << 0 << "100000000";
        QTest::newRow("sixteen digits") << quint64(9999999999999999ull) << 0 << "9999999999999999";
        QTest::newRow("seventeen digits") << quint64(10000000000000000ull) << 0 << "10000000000000000";
        QTest::newRow("largest") << quint64(18446744073709551615ull) << 0 << "18446744073709551615";
        QTest::newRow("longer than the width") << quint64(1234567890123ull) << 12 << "1234567890123";
    }

    void unsignedCells()
    {
        QFETCH(quint64, value);
        QFETCH(int, width);
        QFETCH(QString, text);
        std::vector<char> room(csv::kUIntRoom, '#');
        const char *end = csv::writeUInt(room.data(), value, width);
        QCOMPARE(QString::fromLatin1(room.data(), int(end - room.data())), text);
        std::string appended;
        csv::appendUInt(appended, value, width);
        QCOMPARE(QString::fromStdString(appended), text);
    }

    // Numbers below 10^8 are written from two groups of four digits: every value of the low group,
    // and every value of the high group with low ones at the group's ends, against the library's
    // conversion.
    void unsignedCellsEveryDigitGroup()
    {
        std::vector<quint32> values;
        for (quint32 n = 0; n < 1000000; ++n)
            values.push_back(n);
        for (quint32 high = 0; high < 10000; ++high) {
            for (quint32 low : {0u, 1u, 99u, 100u, 4999u, 9990u, 9999u})
                values.push_back(high * 10000 + low);
        }
        char room[csv::kUIntRoom];
        int wrong = 0;
        quint32 firstWrong = 0;
        for (quint32 n : values) {
            const std::string expected = std::to_string(n);
            const char *end = csv::writeUInt(room, n);
            if (size_t(end - room) != expected.size() ||
                std::memcmp(room, expected.data(), expected.size())) {
                if (wrong++ == 0)
                    firstWrong = n;
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong, the first %2").arg(wrong).arg(firstWrong)));
    }

    void textCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Run 1" << ',' << "Run 1";
        QTest::newRow("separator") << "a,b" << ',' << "\"a,b\"";
        QTest::newRow("tab in a comma file") << "a\tb" << ',' << "a\tb";
        QTest::newRow("tab in a tab file") << "a\tb" << '\t' << "\"a\tb\"";
        QTest::newRow("quote") << "say \"x\"" << '\t' << "\"say \"\"x\"\"\"";
        QTest::newRow("line break") << "a\nb" << '\t' << "\"a\nb\"";
        QTest::newRow("formula") << "=1+2" << '\t' << "'=1+2";
        QTest::newRow("plus") << "+49" << '\t' << "'+49";
        QTest::newRow("minus") << "-x" << '\t' << "'-x";
        QTest::newRow("at") << "@a,b" << ',' << "\"'@a,b\"";
        QTest::newRow("umlaut") << QString::fromUtf8("Jörg") << ',' << QString::fromUtf8("Jörg");
    }

    void textCells()
    {
        QFETCH(QString, text);
        QFETCH(char, separator);
        QFETCH(QString, cell);
        std::string out;
        csv::appendText(out, text, separator);
        QCOMPARE(QString::fromStdString(out), cell);
    }

    // Every byte reaches the file in order, whatever pieces the rows come in and however many
    // flushes they take while the writer thread writes the piece before.
    void outputKeepsEveryByte_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("piece");
        const int flush = int(CsvOutput::kFlushBytes);
        const int block = 4096;
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("short") << block - 1 << 1000;
        QTest::newRow("one block") << block << block;
        QTest::newRow("a block and a byte") << block + 1 << 7;
        QTest::newRow("just past a flush") << flush + 1 << 777;
        QTest::newRow("flush a byte short of a block") << flush + block - 1 << flush + block - 1;
        QTest::newRow("several flushes, odd pieces") << 3 * flush + 12345 << 65537;
        QTest::newRow("flushes ending on a piece") << 2 * flush << block;
        QTest::newRow("flushes of whole blocks and a byte") << 3 * flush + 3 << flush + 1;
        // Synced in the background along the way, while later pieces are written.
        QTest::newRow("past two background syncs") << int(2 * CsvFileWriter::kSyncBytes) + 12345 << 65537;
    }

    void outputKeepsEveryByte()
    {
        QFETCH(int, bytes);
        QFETCH(int, piece);
        clearExports();
        QVERIFY(QDir().mkpath(exportsPath()));
        const QString path = exportsPath() + QStringLiteral("/bytes.csv");
        QByteArray expected(bytes, Qt::Uninitialized);
        quint32 state = 12345;
        for (char &c : expected) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        CsvOutput output;
        QVERIFY(output.open(path));
        for (int at = 0; at < bytes; at += piece) {
            output.buffer().append(expected.constData() + at, size_t(qMin(piece, bytes - at)));
            QVERIFY(output.flushIfFull());
        }
        QVERIFY(output.commit());
        const QByteArray written = readFile(path);
        QCOMPARE(written.size(), expected.size());
        const auto mismatch = std::mismatch(written.cbegin(), written.cend(), expected.cbegin());
        QCOMPARE(int(mismatch.first - written.cbegin()), bytes);
    }

    // A write that fails in the writer thread is reported at the next hand-over or at the latest by
    // commit, nothing after it is written, and no file appears.
    void outputReportsAFailedWrite()
    {
        clearExports();
        QVERIFY(QDir().mkpath(exportsPath()));
        const QString path = exportsPath() + QStringLiteral("/limited.csv");
        QByteArray piece(65536, 'x');
        bool handedOver = true;
        bool committed = true;
        QString reason;
        {
            // The file size limit makes writes fail as a full disk does.
            struct rlimit old;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            auto *previous = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            small.rlim_cur = 3 * 65536 + 100;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            CsvOutput output;
            if (output.open(path)) {
                // The first piece fails in the writer; the next hand-over learns of it.
                for (size_t written = 0; written < 3 * CsvOutput::kFlushBytes && handedOver;
                     written += size_t(piece.size())) {
                    output.buffer().append(piece.constData(), size_t(piece.size()));
                    handedOver = output.flushIfFull();
                }
                committed = output.commit();
                reason = output.errorText();
            }
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        }
        QVERIFY(!handedOver);
        QVERIFY(!committed);
        QVERIFY2(!reason.isEmpty(), "no reason given");
        QCOMPARE(exportedFiles(), QStringList());
        QCOMPARE(QDir(exportsPath()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // Failures of the file system at each step of an export file: a write in the writer thread, a
    // short write, a disk that fills, a background sync, the final sync and the rename. The file
    // appears only when all went well, and a failure is reported with its reason.
    void outputUnderFileSystemFailures_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("nth");
        // 0: the call fails; 1: a short write; 2: the disk fills after `nth` bytes.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("committed");
        // Pieces of 64 KiB: 160 make 10 MiB, which are synced in the background along the way.
        QTest::addColumn<int>("pieces");
        using F = FileSystemFaults;
        QTest::newRow("third write fails") << int(F::Write) << 3 << 0 << false << 160;
        QTest::newRow("short write") << int(F::Write) << 2 << 1 << true << 160;
        QTest::newRow("disk full") << int(F::Write) << (5 << 20) << 2 << false << 160;
        QTest::newRow("background sync fails") << int(F::Sync) << 1 << 0 << false << 160;
        QTest::newRow("final sync fails") << int(F::Sync) << 1 << 0 << false << 2;
        QTest::newRow("rename fails") << int(F::Rename) << 1 << 0 << false << 160;
    }
    void outputUnderFileSystemFailures()
    {
        QFETCH(int, call);
        QFETCH(int, nth);
        QFETCH(int, kind);
        QFETCH(bool, committed);
        QFETCH(int, pieces);
        clearExports();
        QVERIFY(QDir().mkpath(exportsPath()));
        const QString path = exportsPath() + QStringLiteral("/faults.csv");
        const QByteArray piece(65536, 'y');
        FileSystemFaults faults;
        if (kind == 0)
            faults.failAt(FileSystemFaults::Call(call), nth);
        else if (kind == 1)
            faults.shortWriteAt(nth);
        else
            faults.fillAfter(nth);
        bool result = false;
        QString reason;
        {
            const FileSystemFaults::Scope scope(faults);
            CsvOutput output;
            QVERIFY(output.open(path));
            for (int i = 0; i < pieces; ++i) {
                output.buffer().append(piece.constData(), size_t(piece.size()));
                if (!output.flushIfFull())
                    break;
            }
            result = output.commit();
            reason = output.errorText();
        }
        QCOMPARE(result, committed);
        QVERIFY(faults.calls(FileSystemFaults::Call(call)) >= (kind == 2 ? 1 : nth));
        if (committed) {
            QCOMPARE(QFileInfo(path).size(), qint64(pieces) * piece.size());
            QVERIFY(faults.calls(FileSystemFaults::Sync) >= 2);
        } else {
            QVERIFY2(!reason.isEmpty(), "no reason given");
            QCOMPARE(exportedFiles(), QStringList());
        }
        QCOMPARE(QDir(exportsPath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 committed ? QStringList{QStringLiteral("faults.csv")} : QStringList());
    }

    // A file that cannot be written completely never appears under its name, and the user is told.
    void fullDiskLeavesNoFile()
    {
        clearExports();
        applyExportSettings({});
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0xf011));
        m->setLabelText(QStringLiteral("Full"));
        m->setStartTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 15), QTime(10, 11), Qt::UTC));
        m->setSamplingRate(64);
        Track *track = m->addTrackForDevice(0xf1, Track::MS5637_PRESS, 0);
        for (quint32 s = 0; s < 40000; ++s)
            track->addScalarSample(s, 1000.0 + s);
        QVERIFY(QDir().mkpath(exportsPath()));

        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        Exporter exporter(nullptr, m.data());
        QSignalSpy done(&exporter, &Exporter::exportDone);
        bool result = true;
        {
            // The file size limit makes writes fail as a full disk does, without a special file system.
            struct rlimit old;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            auto *previous = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            small.rlim_cur = 256 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            result = exporter.exportDevice(0xf1);
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
        }
        QVERIFY(!result);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(2).toBool(), false);
        QCOMPARE(exportedFiles(), QStringList());
        QCOMPARE(errors.count(), 1);
        const QString message = errors.at(0).at(0).toString();
        QVERIFY2(message.contains("Full_15-01-26_10-00-00_f1_f1.csv") && message.contains("free space"),
                 qPrintable(message));
    }

    // A week at 64 Hz: progress comes at least once a second, and cancel ends the export
    // with nothing left behind.
    void weekExportReportsProgressAndCancels()
    {
        clearExports();
        applyExportSettings({});
        QScopedPointer<Measurement> m(new Measurement(nullptr, 0x3eec));
        m->setLabelText(QStringLiteral("Week"));
        m->setStartTime(QDateTime(QDate(2026, 1, 12), QTime(0, 0), Qt::UTC));
        m->setStopTime(QDateTime(QDate(2026, 1, 19), QTime(0, 0), Qt::UTC));
        m->setSamplingRate(64);
        // One sample a minute; the tolerance makes every grid row show the last one.
        Track *track = m->addTrackForDevice(0x7e, Track::MS5637_PRESS, 0);
        const quint32 week = 7u * 24u * 3600u * 64u;
        for (quint32 s = 0; s < week; s += 64 * 60)
            track->addScalarSample(s, s / 3840.0);
        track->addScalarSample(week - 1, 1.0);

        Exporter exporter(nullptr, m.data());
        exporter.setSampleLookupTolerance(64 * 60 + 1);
        exporter.setSamplingMode(Exporter::SamplingGrid);
        ProgressLog progress;
        QSignalSpy done(&exporter, &Exporter::exportDone);
        // In a pool thread as in the program: under a read of the measurement's lease.
        QFuture<bool> task = QtConcurrent::run([&exporter, &m] {
            const TrackLease lease = m->leaseTracks(0);
            const TrackLease::Read read = lease.read();
            return exporter.exportDevice(0x7e);
        });
        auto reports = [&progress] {
            QList<ProgressLog::Report> under;
            for (const ProgressLog::Report &report : progress.reports()) {
                if (report.text == QLatin1String("Exporting measurement") && report.progress > 0.0 &&
                    report.progress < 1.0)
                    under << report;
            }
            return under;
        };
        QTRY_VERIFY_WITH_TIMEOUT(reports().size() >= 3, 30000);
        exporter.cancel();
        task.waitForFinished();
        QVERIFY(!task.result());
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(2).toBool(), false);
        QCOMPARE(exportedFiles(), QStringList());

        // Reports come every half second; on a loaded machine the export thread may
        // now and then wait for a core, so one late report is allowed, not a silent stretch.
        qint64 previousTime = 0;
        double previousProgress = 0.0;
        QList<qint64> gaps;
        for (const ProgressLog::Report &report : reports()) {
            gaps << report.ms - previousTime;
            QVERIFY2(gaps.last() <= korvanTestTimeout(3000),
                     qPrintable(QStringLiteral("%1 ms without progress").arg(gaps.last())));
            QVERIFY(report.progress > previousProgress);
            previousTime = report.ms;
            previousProgress = report.progress;
        }
        std::sort(gaps.begin(), gaps.end());
        QVERIFY2(gaps.at(gaps.size() / 2) <= korvanTestTimeout(1000),
                 qPrintable(QStringLiteral("median %1 ms between reports").arg(gaps.at(gaps.size() / 2))));
    }
};

KORVAN_TEST_MAIN(TestExporter)
#include "tst_exporter.moc"
