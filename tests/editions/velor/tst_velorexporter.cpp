// The soldier reports written by the measurement's export run, compared with files worked out by
// hand from the report rules (data/velorexport/make_expected.py): the 2-s, 60-s and daily files of a
// processed kit with the default settings and nothing else; the raw files, the daily report of all
// kits and statistics.csv when asked, with unique file names for kits whose names sanitise alike.

#include "edition.h"
#include "filesystemfaults.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementexport.h"
#include "notificationhub.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "veloredition.h"
#include "velorexporter.h"
#include "velorkit.h"
#include "velorkitfixture.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace velorfixture;

namespace {

// Dates in the reports count from here at 64 samples a second: sample 128 is 2 s in, which
// classColumnOnlyInThe2sFile expects as 02.03.26 08:00:02. Another start changes that text and the
// names built from getStartTimeForFileName().
const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);

// Stores one scalar track for the sensor `serial`. The pairs keep number and value side by side in
// the fixtures below and are split here into the two parallel lists that addScalars takes.
void scalars(Measurement *m, quint64 serial, int id, const QList<QPair<quint32, double>> &samples)
{
    std::vector<quint32> n;
    std::vector<double> v;
    for (const auto &s : samples) {
        n.push_back(s.first);
        v.push_back(s.second);
    }
    addScalars(m, serial, id, n, v);
}

// Vector counterpart of scalars(): each sample number carries a whole row of values, as the
// minute, daily and measurement statistics do.
void vectors(Measurement *m, quint64 serial, int id, const QList<QPair<quint32, QList<double>>> &samples)
{
    // The track list is used as soon as it is looked up, so the sensor has to belong to the
    // measurement by now; the fixtures add their kits before their tracks for this reason.
    Track *track = m->getTrackList(serial)->AddTrack(KorvanFactory::createTrack(id), true);
    for (const auto &s : samples)
        track->addVectorSample(s.first, s.second);
    // Comes after the last sample, so that the export works from the stored track.
    track->saveAndReleaseAll();
}

// Eleven values of one minute's statistics. The first alone depends on k (70, 71, 72 for k = 0, 1,
// 2), which is enough to tell the minutes apart in a report.
QList<double> minuteRow(int k)
{
    return {70.0 + k, 1.5, 180, 100, 50, 25, 0, 4, 420.5, 1, 0};
}

// One day's statistics: 34 values rising by 0.5, so no two columns of a row are equal and a
// swapped column shows. dayRow(0) runs from 0 to 16.5 and dayRow(100) from 100 to 116.5, so the
// rows of the two kits share no value either.
QList<double> dayRow(double offset)
{
    QList<double> row;
    for (int i = 0; i < 34; ++i)
        row << offset + i * 0.5;
    return row;
}

// Gives a kit the marks of a finished processor run without running one, so that the tests choose
// the stored results themselves. The marks decide what is exported: "Empty" in smallKits has a
// stored count but is added without them, and no files are expected for it. A backpack serial of 0
// means a kit with a hip sensor alone.
VelorKit *processedKit(Measurement *m, quint64 id, const QString &name, quint64 hip, quint64 backpack)
{
    VelorKit *kit = addKit(m, id, name, hip, backpack);
    kit->setKitAttribute(VelorKit::ATTR_REE, QStringLiteral("5.5"));
    kit->setProcessorVersion(VelorProcessors::KVelorProcessor);
    kit->setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_PROCESSED));
    return kit;
}

// The samples of make_expected.py: kit "Team A" (hip a1, backpack b1), kit "Team A!" (hip a2, daily
// statistics only) and the unprocessed kit "Empty" (hip a3).
Measurement *smallKits(quint64 id)
{
    // The caller owns the result. 240 s at 64 samples a second are 15360 samples, so the daily
    // rows below stand exactly at the recording's end. A changed sample here also needs changed
    // expected files.
    Measurement *m = makeMeasurement(id, 240);
    m->setStartTime(kStart);
    m->setStopTime(kStart.addSecs(240));
    processedKit(m, 0x81, QStringLiteral("Team A"), 0xa1, 0xb1);
    processedKit(m, 0x82, QStringLiteral("Team A!"), 0xa2, 0);
    addKit(m, 0x83, QStringLiteral("Empty"), 0xa3, 0);

    scalars(m, 0xa1, Track::MPU9250_ACC_X_RAW, {{0, 0.5}, {1, -0.25}, {2, 1.0}});
    scalars(m, 0xa1, Track::MPU9250_ACC_Y_RAW, {{0, 0}, {1, 0}, {2, 0.125}});
    scalars(m, 0xa1, Track::MPU9250_ACC_Z_RAW, {{0, 1}, {1, 1}, {2, 0.75}});
    // The heart rate at 64 lies beyond the last acceleration sample, yet it gets a row of its own
    // in the raw hip file: the rows expected there are 0, 1, 2 and 64.
    scalars(m, 0xa1, Track::BLE_HEARTRATE, {{0, 70}, {64, 72}});
    // The count at sample 0 gets no row in the 2-s file, whose rows are 128, 256 and 384. Heart
    // rate and class stop at 256, so the last of these rows has counts and steps but neither of
    // the other two.
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_COUNTS_X, {{0, 0}, {128, 10.5}, {256, 20.25}, {384, 30.125}});
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_STEPS_AVG, {{128, 2}, {256, 4}, {384, 4}});
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_HEARTRATE_CALC_FINAL, {{128, 70.5}, {256, 71}});
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_CLASS_2s, {{128, 3}, {256, 2}});
    // The minute samples are 3840 apart, 60 s at 64 samples a second. The 60-s file starts one
    // minute after the first of them, so its rows are 7680 and 11520.
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_CLASS_60s, {{3840, 3}, {7680, 0}, {11520, 2}});
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_PAEE_AC_DEP, {{3840, 5.25}, {7680, 0}, {11520, 1.5}});
    scalars(m, 0xa1, VelorTracks::DSP_VELOR_TOTAL_EE, {{3840, 10.75}, {7680, 5.5}, {11520, 7}});
    vectors(m, 0xa1, VelorTracks::DSP_VELOR_60S_STAT,
            {{3840, minuteRow(0)}, {7680, minuteRow(1)}, {11520, minuteRow(2)}});
    vectors(m, 0xa1, VelorTracks::DSP_VELOR_DAILY_STAT, {{15360, dayRow(0)}});
    // No other kit has this track, which is why "Team A" is the one name expected in
    // statistics.csv.
    vectors(m, 0xa1, VelorTracks::DSP_VELOR_MEASUREMENT_STATS, {{1, {0.5, 0.25, 1}}});
    scalars(m, 0xb1, Track::MPU9250_ACC_X_RAW, {{0, 0.25}, {1, 0.5}});
    scalars(m, 0xb1, Track::MPU9250_ACC_Y_RAW, {{0, 0}, {1, -0.5}});
    scalars(m, 0xb1, Track::MPU9250_ACC_Z_RAW, {{0, 1}, {1, 1}});
    // The daily row is all that "Team A!" has stored. Being marked as processed, it still gets its
    // 2-s, 60-s and raw hip files when those are switched on.
    vectors(m, 0xa2, VelorTracks::DSP_VELOR_DAILY_STAT, {{15360, dayRow(100)}});
    scalars(m, 0xa3, VelorTracks::DSP_VELOR_COUNTS_X, {{128, 1}});
    return m;
}

// Sets all the settings listed here, taking a value from `changes` where it has the key and the
// default otherwise. The helper is shared by all tests and keeps its settings between them, so
// each test calls this before it exports, with {} for plain defaults. A key that is not among the
// defaults is ignored: a new setting has to be added to the list first.
void applySettings(const QVariantMap &changes)
{
    // dataRows and rowNumbers split lines at tabs, so they depend on this separator.
    const QVariantMap defaults = {{"Exporter/exportSeparationChar", "\t"},
                                  {"Exporter/exportFixedWidth", false},
                                  {"Exporter/exportEmptyLines", true},
                                  {"Exporter/exportSampleNr", true},
                                  {"Exporter/offsetSampleNr", false},
                                  {"Exporter/exportSampleTime", false},
                                  {"Exporter/exportSecond", true},
                                  {"Exporter/exportDate", true},
                                  {"Exporter/exportStringValues", false},
                                  {"dateFormat", "dd.MM.yy"},
                                  {"timeFormat", "hh:mm:ss"},
                                  {"VELOR/export64HzRawData", false},
                                  {"VELOR/export2sRawData", true},
                                  {"VELOR/export60sData", true},
                                  {"VELOR/exportDailyReport", true},
                                  {"VELOR/export2sClass", false},
                                  {"VELOR/exportStats", false},
                                  {"VELOR/exportCombinedDailyReport", false}};
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        KorvanHelper::instance()->setSetting(it.key(), changes.value(it.key(), it.value()));
}

// Reads an expected report and fills in what differs from build to build. If the file can't be
// opened, the text returned names it, so the comparison fails with a readable reason.
QByteArray expected(const QString &name)
{
    QFile file(QStringLiteral(KORVAN_VELOR_TEST_DIR "/data/velorexport/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing expected file ") + name.toUtf8();
    QByteArray text = file.readAll();
    const KorvanHelper *helper = KorvanHelper::instance();
    // The program's name and build date stand in the report headers. The files on disk hold
    // placeholders for them, so that a new build does not need new expected files.
    text.replace("@PRODUCT@", helper->nameHostSoftware().toUtf8());
    text.replace("@BUILD@", helper->buildDateHostSoftware().toUtf8());
    return text;
}

// Reads a written report whole. For a file that can't be opened it returns a line naming the path,
// which shows up in a failed comparison; dataRows and rowNumbers find no titles in that line and
// return an empty list.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("cannot read ") + path.toUtf8();
}

// The one export folder of the run, and every file below it relative to it.
QString exportFolder()
{
    const QStringList folders = QDir(KorvanHelper::instance()->getExportsPath())
                                    .entryList({QStringLiteral("Export_Week_3_*")}, QDir::Dirs);
    // Two matching folders give the same empty string as none. The callers' check that the folder
    // is not empty therefore also fails when a run made a second folder or an earlier test left
    // one behind.
    return folders.size() == 1
               ? KorvanHelper::instance()->getExportsPath() + QLatin1Char('/') + folders.first()
               : QString();
}

// The data rows of a report file (the lines after its title row), split into cells.
QList<QList<QByteArray>> dataRows(const QString &path)
{
    QList<QList<QByteArray>> rows;
    bool titlesSeen = false;
    for (const QByteArray &line : contents(path).split('\n')) {
        // Tested before the flag is updated below, so the title row itself is not returned as
        // data. Lines of the header block come before the titles and are passed over.
        if (titlesSeen && !line.isEmpty())
            rows << line.split('\t');
        // The three kinds of title row: reports by sample number, the daily report of all kits,
        // and statistics.csv. The blank before the tab in "Measurement Name \t" is part of the
        // title.
        titlesSeen = titlesSeen || line.startsWith("SampleNr") || line.startsWith("Measurement Name \t") ||
                     line.startsWith("Kit Name\t");
    }
    return rows;
}

// The SampleNr cells of a report file's rows.
QList<quint32> rowNumbers(const QString &path)
{
    QList<quint32> numbers;
    // Stays -1 until a line has a cell that is exactly "SampleNr". That line sets the column and
    // adds no number; non-empty lines after it are data. The column is searched for because
    // reports need not have it in the same place.
    int column = -1;
    for (const QByteArray &line : contents(path).split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        // A cell that is absent or not a number reads as 0, so a badly formed row appears as an
        // unexpected 0 in the comparison.
        if (column >= 0 && !line.isEmpty())
            numbers << cells.value(column).toUInt();
        else if (column < 0)
            column = cells.indexOf("SampleNr");
    }
    return numbers;
}

// Lists files with their subfolder, such as "2seconds/...", so one comparison checks both the
// names and where they were put. The list is sorted because the iterator promises no order; the
// expected names must be sorted too. A folder without files does not appear.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Each test applies its settings, builds one of the small measurements above, exports it and reads
// the files back from the single export folder. Most go through runExport(); the others start the
// run or the exporter themselves because they look at its messages, its range or its failures. Qt
// Test calls initTestCase() once at the start and cleanup() after each test and each data row, so
// one export is on disk at a time.
class TestVelorExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void defaultReportsOfProcessedKits();
    void rawFilesCombinedDailyReportAndStatistics();
    void classColumnOnlyInThe2sFile();
    void selectedKitsAndKitsWithNothing_data();
    void selectedKitsAndKitsWithNothing();
    void firstEpochHasItsRow();
    void rangeNarrowedByTheUser_data();
    void rangeNarrowedByTheUser();
    void untouchedRangeExportsWhatIsStored_data();
    void untouchedRangeExportsWhatIsStored();
    void measurementReportsOfThePickedKits_data();
    void measurementReportsOfThePickedKits();
    void measurementReportsStoredDurably_data();
    void measurementReportsStoredDurably();

private:
    // Without further arguments the whole measurement is exported: an empty set picks all kits,
    // and the range {0, 0} stands for no range.
    bool runExport(Measurement *m, const QSet<quint64> &kits = {}, QPair<quint32, quint32> range = {0, 0});
};

// The edition is registered before it is looked up by index and made current, and the exporter is
// registered before a test starts an export run.
void TestVelorExporter::initTestCase()
{
    registerVelorEdition();
    Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
    VelorExporter::registerWithExport();
}

// exportFolder() accepts one folder only, so the files of a test must be gone before the next one
// runs. The whole exports path is deleted with its contents and must therefore belong to the test
// alone.
void TestVelorExporter::cleanup()
{
    QDir(KorvanHelper::instance()->getExportsPath()).removeRecursively();
}

// Runs an export to its end and returns its success flag, the second argument of finished(). False
// also stands for a run that did not start or did not end in time. `run` is local, so the function
// has to wait here until the export is over.
bool TestVelorExporter::runExport(Measurement *m, const QSet<quint64> &kits, QPair<quint32, quint32> range)
{
    MeasurementExport run;
    // Connected before start(), so that a signal sent from within start() is recorded as well.
    QSignalSpy finished(&run, &MeasurementExport::finished);
    if (!run.start(m, kits, {}, range))
        return false;
    // wait() reports a signal that arrives while it waits. One that came earlier makes it time
    // out, but then the spy is not empty and the result is still taken.
    if (!finished.wait(korvanTestTimeout(60000)) && finished.isEmpty())
        return false;
    return finished.first().at(1).toBool();
}

void TestVelorExporter::defaultReportsOfProcessedKits()
{
    applySettings({});
    QScopedPointer<Measurement> m(smallKits(0x3b01));
    QVERIFY(runExport(m.data()));
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName();
    // The unprocessed kit has no files; "Team A!" sanitises like "Team A", so both names carry the kit id.
    QStringList names = {
        "2seconds/" + base + "_Team_A_81_2s.csv",       "60seconds/" + base + "_Team_A_81_60s.csv",
        "DailyReport/" + base + "_Team_A_81_daily.csv", "2seconds/" + base + "_Team_A_82_2s.csv",
        "60seconds/" + base + "_Team_A_82_60s.csv",     "DailyReport/" + base + "_Team_A_82_daily.csv"};
    names.sort();
    // Comparing the full list also proves what must not be there: raw files, statistics.csv and
    // the daily report of all kits are off by default.
    QCOMPARE(filesBelow(folder), names);
    QCOMPARE(contents(folder + "/2seconds/" + base + "_Team_A_81_2s.csv"), expected("2s.csv"));
    QCOMPARE(contents(folder + "/60seconds/" + base + "_Team_A_81_60s.csv"), expected("60s.csv"));
    QCOMPARE(contents(folder + "/DailyReport/" + base + "_Team_A_81_daily.csv"), expected("daily.csv"));
}

void TestVelorExporter::rawFilesCombinedDailyReportAndStatistics()
{
    // The reports that are on by default are switched off here, and the others on, so the two
    // tests together cover all files without overlap.
    applySettings({{"VELOR/export64HzRawData", true},
                   {"VELOR/export2sRawData", false},
                   {"VELOR/export60sData", false},
                   {"VELOR/exportDailyReport", false},
                   {"VELOR/exportStats", true},
                   {"VELOR/exportCombinedDailyReport", true}});
    QScopedPointer<Measurement> m(smallKits(0x3b02));
    QVERIFY(runExport(m.data()));
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName();
    // "Team A" has a backpack and gets two raw files. "Team A!" has none and gets the hip file
    // alone, although no raw samples are stored for it. statistics.csv lies in the export folder
    // itself, not in a subfolder.
    QStringList names = {"Raw_64Hz/" + base + "_Team_A_81_raw_hip.csv",
                         "Raw_64Hz/" + base + "_Team_A_81_raw_backpack.csv",
                         "Raw_64Hz/" + base + "_Team_A_82_raw_hip.csv",
                         "DailyReport/" + base + "_daily_all.csv", "statistics.csv"};
    names.sort();
    QCOMPARE(filesBelow(folder), names);
    QCOMPARE(contents(folder + "/Raw_64Hz/" + base + "_Team_A_81_raw_hip.csv"), expected("raw_hip.csv"));
    QCOMPARE(contents(folder + "/Raw_64Hz/" + base + "_Team_A_81_raw_backpack.csv"),
             expected("raw_backpack.csv"));
    QCOMPARE(contents(folder + "/DailyReport/" + base + "_daily_all.csv"), expected("daily_all.csv"));
    QCOMPARE(contents(folder + "/statistics.csv"), expected("statistics.csv"));
}

void TestVelorExporter::classColumnOnlyInThe2sFile()
{
    applySettings({{"VELOR/export2sClass", true}});
    QScopedPointer<Measurement> m(smallKits(0x3b03));
    QVERIFY(runExport(m.data()));
    const QString folder = exportFolder();
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName() + "_Team_A_81";
    const QList<QByteArray> twoSeconds = contents(folder + "/2seconds/" + base + "_2s.csv").split('\n');
    const QList<QByteArray> minutes = contents(folder + "/60seconds/" + base + "_60s.csv").split('\n');
    QVERIFY(twoSeconds.size() > 12 && minutes.size() > 12);
    // Column titles follow the header block (11 lines with the kit's).
    QCOMPARE(twoSeconds.at(11), QByteArray("SampleNr\tSecond\tDate\tCounts Hip X [cp2s]\tClass 2s [-]\t"
                                           "Step Frequency [steps/2s]\tHR Final [bpm]\t"));
    // Epoch 128 of smallKits: 128 / 64 = 2 s after the start, count 10.5, class 3, 2 steps and
    // heart rate 70.5, with three decimals. The tab at the end closes the last cell.
    QCOMPARE(twoSeconds.at(12), QByteArray("128\t2\t02.03.26 08:00:02\t10.500\t3.000\t2.000\t70.500\t"));
    QVERIFY(!minutes.at(11).contains("Class 2s"));
}

// `kitParts` holds the parts of file names that must occur. `ending` is how the last message must
// end; an empty one means that the message must not speak of nothing to export.
void TestVelorExporter::selectedKitsAndKitsWithNothing_data()
{
    QTest::addColumn<QList<quint64>>("selected");
    QTest::addColumn<QStringList>("kitParts");
    QTest::addColumn<QString>("ending");
    QTest::newRow("one processed, one empty") << QList<quint64>{0x82, 0x83} << QStringList{"Team_A_82"}
                                              << "Nothing to export for: Empty (no processed data).";
    QTest::newRow("processed only") << QList<quint64>{0x81} << QStringList{"Team_A_81"} << QString();
    // With no kit left to export the run does not start at all, and the message has two lines: one
    // for the measurement and one naming the kit.
    QTest::newRow("only the empty kit") << QList<quint64>{0x83} << QStringList{}
                                        << "Nothing to export in this measurement\n"
                                           "Nothing to export for: Empty (no processed data).";
}

// Only the kits picked are exported, and a picked kit that has nothing to export is named at the end.
void TestVelorExporter::selectedKitsAndKitsWithNothing()
{
    QFETCH(QList<quint64>, selected);
    QFETCH(QStringList, kitParts);
    QFETCH(QString, ending);
    applySettings({});
    QScopedPointer<Measurement> m(smallKits(0x3b04));
    // Set up before start(), because a refused run has sent its messages by the time start()
    // returns.
    QSignalSpy io(NotificationHub::instance(), &NotificationHub::progressIO);
    MeasurementExport run;
    QSignalSpy finished(&run, &MeasurementExport::finished);
    const QSet<quint64> kits(selected.begin(), selected.end());
    const bool started = run.start(m.data(), kits, {}, {0, 0});
    // runExport() returns false both for a refused and for a failed run. Here the two must be told
    // apart, so the run is started directly.
    QCOMPARE(started, !kitParts.isEmpty());
    if (started)
        QVERIFY(finished.wait(korvanTestTimeout(60000)) || !finished.isEmpty());
    QVERIFY(!io.isEmpty());
    const QString last = io.last().at(0).toString();
    if (ending.isEmpty())
        QVERIFY2(!last.contains("Nothing to export"), qPrintable(last));
    else
        QVERIFY2(last.endsWith(ending), qPrintable(last));
    QStringList kitsWithFiles;
    const QString folder = exportFolder();
    // A refused run leaves no folder, which counts as no files. "Empty" is among the parts
    // searched for so that a file written for the unprocessed kit would be noticed.
    for (const QString &file : folder.isEmpty() ? QStringList() : filesBelow(folder)) {
        for (const QString &part :
             {QStringLiteral("Team_A_81"), QStringLiteral("Team_A_82"), QStringLiteral("Empty")})
            if (file.contains(part) && !kitsWithFiles.contains(part))
                kitsWithFiles << part;
    }
    QCOMPARE(kitsWithFiles, kitParts);
}

// The sensor's counts start with the first whole epoch (128), as a kit without belt records: the 2-s
// file has a row for that first epoch. The 60-s rows keep to the minute grid from one minute after
// the first minute sample.
void TestVelorExporter::firstEpochHasItsRow()
{
    applySettings({});
    QScopedPointer<Measurement> m(makeMeasurement(0x3b08, 100));
    m->setStartTime(kStart);
    m->setStopTime(kStart.addSecs(100));
    processedKit(m.data(), 0x84, QStringLiteral("Late"), 0xa4, 0);
    QList<QPair<quint32, double>> counts, steps;
    // 50 epochs of 128 samples end at 6400, which is the 100 s of the recording.
    for (quint32 e = 1; e <= 50; ++e) {
        counts << qMakePair(e * 128, double(e));
        steps << qMakePair(e * 128, 2.0);
    }
    scalars(m.data(), 0xa4, VelorTracks::DSP_VELOR_COUNTS_X_TARGET, counts);
    scalars(m.data(), 0xa4, VelorTracks::DSP_VELOR_STEPS_TARGET, steps);
    // The second minute sample comes 40 s after the first, at 6400. The first 60-s row would stand
    // at 3840 + 3840 = 7680, past the end of the data.
    scalars(m.data(), 0xa4, VelorTracks::DSP_VELOR_CLASS_60s, {{3840, 2}, {6400, 0}});
    scalars(m.data(), 0xa4, VelorTracks::DSP_VELOR_PAEE_AC_DEP, {{3840, 1}, {6400, 0.5}});
    scalars(m.data(), 0xa4, VelorTracks::DSP_VELOR_TOTAL_EE, {{3840, 6.5}, {6400, 3}});
    vectors(m.data(), 0xa4, VelorTracks::DSP_VELOR_60S_STAT, {{3840, minuteRow(0)}, {6400, minuteRow(1)}});
    QVERIFY(runExport(m.data()));
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName() + "_Late";
    QList<quint32> epochs;
    for (quint32 e = 1; e <= 50; ++e)
        epochs << e * 128;
    QCOMPARE(rowNumbers(folder + "/2seconds/" + base + "_2s.csv"), epochs);
    // The first minute sample lies on the grid (3840): the minute rows start one minute after it, so
    // this recording's two minutes have none.
    QVERIFY(dataRows(folder + "/60seconds/" + base + "_60s.csv").isEmpty());
}

void TestVelorExporter::rangeNarrowedByTheUser_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("last");
    QTest::addColumn<QList<quint32>>("twoSeconds");
    QTest::addColumn<QList<quint32>>("minutes");
    QTest::addColumn<QList<quint32>>("days");
    QTest::addColumn<QList<quint32>>("rawHip");
    // Nothing narrowed: every row stored (the dialog asks for no range then).
    QTest::newRow("whole") << 0u << 0u << QList<quint32>{128, 256, 384} << QList<quint32>{7680, 11520}
                           << QList<quint32>{15360} << QList<quint32>{0, 1, 2, 64};
    // The raw samples end at 64, before 200, and the daily row at 15360 lies after 8000, so both
    // files are left without rows.
    QTest::newRow("narrowed") << 200u << 8000u << QList<quint32>{256, 384} << QList<quint32>{7680}
                              << QList<quint32>{} << QList<quint32>{};
    QTest::newRow("open end") << 300u << 0xFFFFFFFFu << QList<quint32>{384} << QList<quint32>{7680, 11520}
                              << QList<quint32>{15360} << QList<quint32>{};
    // The last sample belongs to the range: raw row 64 is kept with an end of 64. A first sample
    // of 0 alone does not mean "whole"; that takes 0 for both ends.
    QTest::newRow("from the start") << 0u << 64u << QList<quint32>{} << QList<quint32>{} << QList<quint32>{}
                                    << QList<quint32>{0, 1, 2, 64};
}

// The kits' files show only the rows within the range the user picked.
void TestVelorExporter::rangeNarrowedByTheUser()
{
    QFETCH(quint32, first);
    QFETCH(quint32, last);
    QFETCH(QList<quint32>, twoSeconds);
    QFETCH(QList<quint32>, minutes);
    QFETCH(QList<quint32>, days);
    QFETCH(QList<quint32>, rawHip);
    // Raw files are off by default and are switched on so that the range is checked on all four
    // files of a kit.
    applySettings({{"VELOR/export64HzRawData", true}});
    QScopedPointer<Measurement> m(smallKits(0x3b05));
    QVERIFY(runExport(m.data(), {0x81}, {first, last}));
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    // The kit id stays in the name although "Team A!" is not picked for this run.
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName() + "_Team_A_81";
    QCOMPARE(rowNumbers(folder + "/2seconds/" + base + "_2s.csv"), twoSeconds);
    QCOMPARE(rowNumbers(folder + "/60seconds/" + base + "_60s.csv"), minutes);
    QCOMPARE(rowNumbers(folder + "/DailyReport/" + base + "_daily.csv"), days);
    QCOMPARE(rowNumbers(folder + "/Raw_64Hz/" + base + "_raw_hip.csv"), rawHip);
}

// 100 s are 6400 samples, while the fixture's data reach 15360. A range cut at the stop time would
// lose both minute rows and the day.
void TestVelorExporter::untouchedRangeExportsWhatIsStored_data()
{
    QTest::addColumn<int>("stopSeconds"); // -1: no stop time
    QTest::addColumn<double>("to");       // the "to" handle; -1: at the slider's end
    QTest::addColumn<QList<quint32>>("minutes");
    QTest::addColumn<QList<quint32>>("days");
    // The fixture's minutes stand at 3840, 7680 and 11520: the rows start one minute after the first.
    const QList<quint32> all{7680, 11520};
    // The data go on after the stop time (the sensors kept their own clocks, or the clocks changed).
    QTest::newRow("stop before the data's end") << 100 << -1.0 << all << QList<quint32>{15360};
    QTest::newRow("no stop time") << -1 << -1.0 << all << QList<quint32>{15360};
    // A handle moved to 4000 is a real limit: the first minute row, 7680, is already beyond it.
    QTest::newRow("end narrowed") << 100 << 4000.0 << QList<quint32>{} << QList<quint32>{};
}

// The export dialog's handles over the whole slider (0 to the stop time) export every row stored;
// moved, the range they give.
void TestVelorExporter::untouchedRangeExportsWhatIsStored()
{
    QFETCH(int, stopSeconds);
    QFETCH(double, to);
    QFETCH(QList<quint32>, minutes);
    QFETCH(QList<quint32>, days);
    applySettings({});
    QScopedPointer<Measurement> m(smallKits(0x3b09));
    // Replaces the 240 s set by smallKits, and must come before getMaxSample() below, since the
    // slider's end depends on the stop time.
    m->setStopTime(stopSeconds < 0 ? QDateTime() : kStart.addSecs(stopSeconds));
    MeasurementController controller;
    // The controller is not handed this object, but its finished() signal is the one awaited, so
    // it has to exist before exportMeasurement() is called.
    MeasurementExport run;
    QSignalSpy finished(&run, &MeasurementExport::finished);
    const double end = m->getMaxSample(0);
    // The kit is picked by its id as hexadecimal text here, "81" for 0x81, where
    // MeasurementExport::start takes the number.
    controller.exportMeasurement(m.data(), {QStringLiteral("81")}, {},
                                 MeasurementController::exportRangeOf(m.data(), 0, to < 0 ? end : to));
    QVERIFY(finished.wait(korvanTestTimeout(60000)) || !finished.isEmpty());
    QVERIFY(finished.first().at(1).toBool());
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName() + "_Team_A_81";
    QCOMPARE(rowNumbers(folder + "/60seconds/" + base + "_60s.csv"), minutes);
    QCOMPARE(rowNumbers(folder + "/DailyReport/" + base + "_daily.csv"), days);
}

// An empty `picked` means all kits. The names are compared in order, and "Team A!" is expected
// before "Team A" in the daily report. Without "Team A" statistics.csv has no rows, as no other
// kit has measurement statistics.
void TestVelorExporter::measurementReportsOfThePickedKits_data()
{
    QTest::addColumn<QList<quint64>>("picked");
    QTest::addColumn<QStringList>("dailyKits");
    QTest::addColumn<QStringList>("statisticsKits");
    QTest::newRow("all") << QList<quint64>{} << QStringList{"Team A!", "Team A"} << QStringList{"Team A"};
    QTest::newRow("the first") << QList<quint64>{0x81} << QStringList{"Team A"} << QStringList{"Team A"};
    QTest::newRow("the second and the empty one")
        << QList<quint64>{0x82, 0x83} << QStringList{"Team A!"} << QStringList{};
}

// statistics.csv and the daily report of all kits list only the kits the user picked (that have
// something to export).
void TestVelorExporter::measurementReportsOfThePickedKits()
{
    QFETCH(QList<quint64>, picked);
    QFETCH(QStringList, dailyKits);
    QFETCH(QStringList, statisticsKits);
    applySettings({{"VELOR/exportStats", true}, {"VELOR/exportCombinedDailyReport", true}});
    QScopedPointer<Measurement> m(smallKits(0x3b06));
    QVERIFY(runExport(m.data(), QSet<quint64>(picked.begin(), picked.end())));
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = QStringLiteral("Week_3_") + m->getStartTimeForFileName();
    QStringList daily;
    // The kit's name is the second cell of a row here, but the first one in statistics.csv below.
    for (const QList<QByteArray> &row : dataRows(folder + "/DailyReport/" + base + "_daily_all.csv"))
        daily << QString::fromUtf8(row.value(1));
    QCOMPARE(daily, dailyKits);
    QStringList statistics;
    for (const QList<QByteArray> &row : dataRows(folder + "/statistics.csv"))
        statistics << QString::fromUtf8(row.value(0));
    QCOMPARE(statistics, statisticsKits);
}

// `call` is the kind of file operation that fails, -1 for none, and `nth` which one of that kind,
// counted from 1. `fileKept` says whether statistics.csv is in place afterwards, not whether the
// export succeeded.
void TestVelorExporter::measurementReportsStoredDurably_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("fileKept");
    QTest::newRow("nothing fails") << -1 << 0 << true;
    // Statistics first, then the daily report of all kits: each is one write, sync and rename.
    QTest::newRow("statistics not written") << int(FileSystemFaults::Write) << 1 << false;
    QTest::newRow("statistics not synced") << int(FileSystemFaults::Sync) << 1 << false;
    // The second rename is the daily report's. statistics.csv was renamed before it and stays,
    // although the export as a whole fails.
    QTest::newRow("daily report not renamed") << int(FileSystemFaults::Rename) << 2 << true;
    // The files get their place before this failure counts, so statistics.csv exists and the
    // result is still false.
    QTest::newRow("new folder not synced") << int(FileSystemFaults::FolderSync) << 1 << true;
}

// The reports of the whole measurement succeed only when each file is written, synced and in place
// with its folder synced.
void TestVelorExporter::measurementReportsStoredDurably()
{
    QFETCH(int, call);
    QFETCH(int, nth);
    QFETCH(bool, fileKept);
    applySettings({});
    QScopedPointer<Measurement> m(smallKits(0x3b07));
    VelorExporter reports(nullptr, m.data());
    reports.setExportTime(QDateTime::currentDateTime());
    // Asks for both reports directly. The settings applied above leave them switched off, so they
    // are not what turns them on here.
    reports.setMeasurementReports(m->useKits(), true, true);
    QSignalSpy done(&reports, &Exporter::exportDone);
    FileSystemFaults faults;
    if (call >= 0)
        faults.failAt(FileSystemFaults::Call(call), nth);
    bool written = false;
    {
        // The faults act within this block alone, so the test's own reading of the files
        // afterwards is not disturbed.
        const FileSystemFaults::Scope scope(faults);
        written = reports.exportDevice(0);
    }
    QCOMPARE(written, call < 0);
    // exportDone() comes exactly once, whether the reports succeed or fail, and its flag agrees
    // with the return value.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(1).toULongLong(), quint64(0));
    QCOMPARE(done.first().at(2).toBool(), call < 0);
    const QString folder = exportFolder();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QFile::exists(folder + "/statistics.csv"), fileKept);
    if (call < 0) {
        QCOMPARE(contents(folder + "/statistics.csv"), expected("statistics.csv"));
        // The export's new folders are synced into the folders that hold them.
        const QStringList log = faults.log();
        // The first path is the folder that holds the export folder, the second the export folder
        // itself, which holds DailyReport. Both are canonical, so that a symbolic link in the
        // exports path does not spoil the comparison with the log.
        for (const QString &made : {QFileInfo(folder).canonicalPath(), QFileInfo(folder).canonicalFilePath()})
            QVERIFY2(log.contains(QStringLiteral("syncfolder ") + made), qPrintable(log.join('\n')));
    }
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after the definition.
KORVAN_TEST_MAIN(TestVelorExporter)
#include "tst_velorexporter.moc"
