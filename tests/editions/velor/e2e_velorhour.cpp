// An hour of a soldier's march as the sensor records it: the simulated hip sensor writes its own
// counts and steps once per 2-s epoch into its flash, the upload reads them through the upload
// controller, the kit is processed and exported as the export dialog asks. The walking figures are
// worked out here from the sensor's steps (the step rate as the centred mean of five epochs, the
// speed from the step frequency and the body height, 2 s of walking per epoch), and the reports
// must agree with them and with each other: the 2-s distances add up to the day's distance of the
// daily report and the dashboard, the 60-s speed is the mean speed of the minute's 30 epochs, a
// default export has a row for every epoch stored and for the minutes on its grid, and a narrowed
// one only rows within its range. The recording is made and processed once for all cases.

#include "edition.h"
#include "exporter.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementexport.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "veloredition.h"
#include "velorexporter.h"
#include "velorexportfiles.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorprocessor.h"
#include "velortracks.h"

#include "inprocessbridge.h"
#include "recordingwriter.h"
#include "simdevice.h"
#include "simflash.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr quint64 kMeasurementId = 0x4e0a000000000001ULL;
constexpr quint64 kKitId = 0x4e0a;
constexpr quint64 kHip = 0x0D5A00000201ULL;
constexpr quint32 kEpoch = 128;
constexpr qint64 kSeconds = 3600;
constexpr int kHeightCm = 180;
constexpr double kHeightFactor = 0.975; // 180 to 184 cm

quint64 seedOf(quint64 serial)
{
    return serial ^ kMeasurementId;
}

// The walking speed in m/s of a step rate in steps per 2 s, for the kit's body height.
double speedOf(double stepsPer2s)
{
    const double f = stepsPer2s * 0.5;
    if (!(f > 0))
        return 0.0;
    return (f >= 1.42 ? 1.675 * f - 1.464 : 0.705 * f) * kHeightFactor;
}

} // namespace

class TestVelorHour : public QObject
{
    Q_OBJECT

    std::unique_ptr<devsim::InProcessBridge> m_bridge;
    std::unique_ptr<MeasurementController> m_measurements;
    std::unique_ptr<UploadController> m_upload;
    std::unique_ptr<ProcessorController> m_processing;
    std::unique_ptr<MeasurementExport> m_export;
    Measurement *m_measurement = nullptr;
    Kit *m_kit = nullptr;
    // Worked out from the sensor's steps: per epoch sample number, the speed (epochs with a step
    // rate only) and the steps.
    std::map<quint32, double> m_speeds;
    QList<quint32> m_epochs;

    // The minutes: 30 epochs of the 2-s classes each (those run on the epoch grid from the start,
    // 0 included, to the last counts), written at the last of them; the last minute may be shorter.
    QList<quint32> minuteEnds() const
    {
        QList<quint32> classEpochs{0};
        classEpochs << m_epochs;
        QList<quint32> ends;
        for (int i = 29; i < classEpochs.size(); i += 30)
            ends << classEpochs.at(i);
        if (classEpochs.size() % 30)
            ends << classEpochs.last();
        return ends;
    }

    // The 60-s file's rows for an export of [from, to]: on the minute grid (3840), from one full
    // minute after the first minute sample within the range up to the last one; each row shows the
    // minute that ended at or before it, less than a minute earlier.
    QList<quint32> minuteRows(quint32 from, quint32 to) const
    {
        const QList<quint32> ends = minuteEnds();
        quint32 first = from, last = to;
        for (quint32 end : ends)
            if (end >= from) {
                first = qMax(from, end);
                break;
            }
        last = qMin(to, ends.last());
        QList<quint32> rows;
        for (quint64 row = first - first % 3840 + 3840; row <= last; row += 3840)
            rows << quint32(row);
        return rows;
    }
    quint32 minuteOfRow(quint32 row) const
    {
        quint32 found = 0;
        for (quint32 end : minuteEnds())
            if (end <= row && row - end < 3840)
                found = end;
        return found;
    }

    // Runs an export as the dialog starts it, with the handles at from and to; the folder it wrote.
    QString exportWithHandles(double from, double to)
    {
        const QString exports = KorvanHelper::instance()->getExportsPath();
        QDir(exports).removeRecursively();
        QSignalSpy finished(m_export.get(), &MeasurementExport::finished);
        m_measurements->exportMeasurement(m_measurement, {m_kit->getKitIdString()}, {},
                                          MeasurementController::exportRangeOf(m_measurement, from, to));
        if (!finished.wait(korvanTestTimeout(120000)) && finished.isEmpty())
            return QString();
        if (!finished.first().at(1).toBool())
            return QString();
        const QStringList folders = QDir(exports).entryList({QStringLiteral("Export_*")}, QDir::Dirs);
        return folders.size() == 1 ? exports + QLatin1Char('/') + folders.first() : QString();
    }

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        VelorProcessor::registerWithController();
        VelorExporter::registerWithExport();
        KorvanHelper *helper = KorvanHelper::instance();
        const QVariantMap settings = {{"VELOR/PreferTargetValues", true},
                                      {"Exporter/exportSeparationChar", "\t"},
                                      {"Exporter/exportFixedWidth", false},
                                      {"Exporter/exportEmptyLines", false},
                                      {"Exporter/exportSampleNr", true},
                                      {"Exporter/offsetSampleNr", false},
                                      {"Exporter/exportSampleTime", false},
                                      {"Exporter/exportSecond", true},
                                      {"Exporter/exportDate", true},
                                      {"VELOR/export64HzRawData", false},
                                      {"VELOR/export2sRawData", true},
                                      {"VELOR/export60sData", true},
                                      {"VELOR/exportDailyReport", true},
                                      {"VELOR/exportStats", false},
                                      {"VELOR/exportCombinedDailyReport", false}};
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            helper->setSetting(it.key(), it.value());

        m_bridge = std::make_unique<devsim::InProcessBridge>();
        m_measurements = std::make_unique<MeasurementController>();
        m_upload = std::make_unique<UploadController>(m_bridge.get(), m_measurements.get());
        m_processing = std::make_unique<ProcessorController>(m_measurements.get());
        m_export = std::make_unique<MeasurementExport>();

        // What the set-up asks the hip sensor to record with raw data but without belt or pressure:
        // its acceleration at 64 Hz and its own counts and steps, down-sampling 1; an hour of them.
        devsim::SimDeviceConfig config;
        config.serial = kHip;
        auto *device = new devsim::SimDevice(config, kHip, m_bridge.get());
        devsim::SimFlash::install(device);
        m_bridge->attach(device, true);
        m_bridge->setFirmware(kHip, QString::fromLatin1(device->state().firmwareText()));
        devsim::RecordingSpec spec;
        spec.measurementId = kMeasurementId;
        spec.baseFrequency = 64;
        spec.seed = seedOf(kHip);
        spec.sampleCount = quint32(kSeconds * 64);
        spec.tracks = {
            {0x110, 2, 1, 0}, {0x111, 2, 1, 0}, {0x112, 2, 1, 0}, {0x80CA, 2, 1, 0}, {0x80CD, 2, 1, 0}};
        const devsim::RecordingInfo info = devsim::SimFlash::of(device)->addRecording(spec);
        QVERIFY2(info.ok, qPrintable(info.error));

        const QDateTime start(QDate(2026, 4, 14), QTime(8, 0));
        m_measurement = new Measurement(nullptr, kMeasurementId);
        m_measurement->setMeasurementType(KorvanApp::VELOR);
        m_measurement->setLabelText(QStringLiteral("Hour March"));
        m_measurement->setStartTime(start);
        m_measurement->setStopTime(start.addSecs(kSeconds));
        m_measurement->addDevice(kHip);
        QVERIFY(m_measurement->saveToDisk());
        m_measurements->addMeasurementOnHostToList(m_measurement);
        {
            VelorKit library(kKitId);
            library.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Hour"));
            library.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(kHip));
            library.setKitAttribute(VelorKit::ATTR_AGE, 30);
            library.setKitAttribute(VelorKit::ATTR_GENDER, QStringLiteral("male"));
            library.setKitAttribute(VelorKit::ATTR_WEIGHT, 80);
            library.setKitAttribute(VelorKit::ATTR_HEIGHT, kHeightCm);
            library.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_STOPPED));
            QVERIFY(m_measurement->addKitCopy(&library));
        }
        m_kit = m_measurement->getKit(kKitId);
        QVERIFY(m_kit);

        QSignalSpy uploaded(m_upload.get(), &UploadController::uploadsFinished);
        m_kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADING);
        m_upload->uploadKit(kMeasurementId, m_kit);
        QVERIFY(uploaded.wait(korvanTestTimeout(120000)) || !uploaded.isEmpty());
        QCOMPARE(uploaded.first().at(0).toInt(), int(UploadController::UploadComplete));
        m_kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_UPLOADED);

        QElapsedTimer processing;
        processing.start();
        m_processing->processKit(kMeasurementId, m_kit, VelorProcessors::KVelorProcessor);
        QTRY_VERIFY_WITH_TIMEOUT(m_kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt() ==
                                         VelorKit::STATE_PROCESSED &&
                                     m_processing->livingProcessors() == 0,
                                 korvanTestTimeout(300000));
        qInfo("processing an hour took %lld ms", processing.elapsed());

        // The sensor's steps of every whole epoch: it stopped after kSeconds, so the last epoch ends
        // one epoch before.
        std::vector<double> steps;
        for (quint32 s = kEpoch; s < spec.sampleCount; s += kEpoch) {
            m_epochs << s;
            steps.push_back(double(devsim::RecordingWriter::stepsAt(spec.seed, s)));
        }
        // The step rate: the mean of five epochs centred on each (fewer at the start); the last two
        // epochs have none, as their window never fills.
        const int n = int(steps.size());
        for (int j = 0; j + 2 < n; ++j) {
            double sum = 0;
            int count = 0;
            for (int i = qMax(0, j - 2); i <= j + 2; ++i, ++count)
                sum += steps[size_t(i)];
            m_speeds[m_epochs.at(j)] = speedOf(sum / count);
        }
    }

    void cleanupTestCase()
    {
        m_export.reset();
        m_processing.reset();
        m_upload.reset();
        m_measurements.reset();
        m_bridge.reset();
    }

    // The sensor's own steps come once per epoch; the speed and the 2-s distance follow from them.
    void speedAndDistanceFollowTheSensorsSteps()
    {
        TrackList *list = m_measurement->findTrackList(kHip);
        QVERIFY(list);
        Track *target = list->getTrack(VelorTracks::DSP_VELOR_STEPS_TARGET, false);
        Track *speed = list->getTrack(VelorTracks::DSP_VELOR_SPEED, false);
        Track *distance = list->getTrack(VelorTracks::DSP_VELOR_DISTANCE_PER_2S, false);
        QVERIFY(target && speed && distance);
        QCOMPARE(target->getSampleNumbers(), m_epochs);
        QCOMPARE(int(speed->getNumberOfSamples()), int(m_speeds.size()));
        QCOMPARE(int(distance->getNumberOfSamples()), int(m_speeds.size()));
        speed->requestData(0, 0xFFFFFFFFu);
        distance->requestData(0, 0xFFFFFFFFu);
        QStringList wrong;
        for (const auto &expected : m_speeds) {
            bool exact = false, inexact = false;
            const double v = speed->getScalarSample(expected.first, &exact, &inexact, 0);
            const double d = distance->getScalarSample(expected.first, &exact, &inexact, 0);
            if (std::fabs(v - expected.second) > 1e-9 || std::fabs(d - 2 * expected.second) > 1e-9)
                wrong << QStringLiteral("%1: speed %2 distance %3, expected %4")
                             .arg(expected.first)
                             .arg(v)
                             .arg(d)
                             .arg(expected.second);
        }
        speed->releaseData(0, 0xFFFFFFFFu);
        distance->releaseData(0, 0xFFFFFFFFu);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join('\n')));
    }

    // The dialog's untouched range exports what is stored: a 2-s row for every epoch, a 60-s row on
    // each minute of the grid; the epochs' distances add up to the day's, which the dashboard shows.
    void defaultExportAddsUp()
    {
        const QString folder = exportWithHandles(0, m_measurement->getMaxSample(0));
        QVERIFY(!folder.isEmpty());
        const VelorReport epochs =
            readVelorReport(exportFileEndingWith(folder, "_2s.csv"), QStringLiteral("SampleNr"));
        const VelorReport minutes =
            readVelorReport(exportFileEndingWith(folder, "_60s.csv"), QStringLiteral("SampleNr"));
        const VelorReport days =
            readVelorReport(exportFileEndingWith(folder, "_daily.csv"), QStringLiteral("Measurement Name "));
        QCOMPARE(epochs.sampleNumbers(), m_epochs);
        const QList<quint32> minuteRows = this->minuteRows(0, m_measurement->getMaxSample(0));
        QCOMPARE(minutes.sampleNumbers(), minuteRows);
        QCOMPARE(days.rows.size(), 1);

        double expectedTotal = 0;
        for (const auto &s : m_speeds)
            expectedTotal += 2 * s.second;
        double fileTotal = 0;
        for (int r = 0; r < epochs.rows.size(); ++r)
            fileTotal += epochs.value(r, QStringLiteral("Distance [m]"));
        const double dayTotal = days.value(0, QStringLiteral("Distance per Day [m/day]"));
        // Cells hold three decimals.
        QVERIFY2(std::fabs(fileTotal - expectedTotal) <= 0.0005 * epochs.rows.size(),
                 qPrintable(
                     QStringLiteral("%1 m in the 2-s file, %2 m walked").arg(fileTotal).arg(expectedTotal)));
        QVERIFY2(
            std::fabs(dayTotal - expectedTotal) <= 0.0005,
            qPrintable(
                QStringLiteral("%1 m in the daily report, %2 m walked").arg(dayTotal).arg(expectedTotal)));
        // The dashboard's summary: the kit model's day figures, shown rounded to metres.
        VelorKitModel kits(nullptr, m_measurements.get(), 1);
        kits.loadKitsForMeasurement(m_measurement);
        const QJsonObject summary = kits.getActivitiesSummary(m_measurement, m_kit->getKitIdString());
        const double dashboard =
            summary.value("data").toObject().value("totals").toObject().value("29").toDouble();
        QVERIFY2(std::fabs(dashboard - expectedTotal) <= 1e-6 * expectedTotal,
                 qPrintable(QStringLiteral("dashboard %1 m, %2 m walked").arg(dashboard).arg(expectedTotal)));
        QCOMPARE(std::floor(dashboard + 0.5), std::floor(expectedTotal + 0.5));

        // Each minute row: the speed of its minute the mean of the minute's 30 epochs' speeds (an
        // epoch without a rate counts 0), its distance their sum, in the file as worked out here.
        QStringList wrong;
        const QList<quint32> ends = minuteEnds();
        for (int m = 0; m < minutes.rows.size(); ++m) {
            const quint32 end = minuteOfRow(minuteRows.at(m));
            const int at = ends.indexOf(end);
            const quint32 previous = at > 0 ? ends.at(at - 1) : 0;
            double speedSum = 0, fileSpeedSum = 0, fileDistance = 0;
            for (int r = 0; r < epochs.rows.size(); ++r) {
                if (m_epochs.at(r) <= previous || m_epochs.at(r) > end)
                    continue;
                const auto found = m_speeds.find(m_epochs.at(r));
                speedSum += found == m_speeds.end() ? 0.0 : found->second;
                fileSpeedSum += epochs.value(r, QStringLiteral("Speed [m/s]"));
                fileDistance += epochs.value(r, QStringLiteral("Distance [m]"));
            }
            const double speed = minutes.value(m, QStringLiteral("Speed [m/s]"));
            const double distance = minutes.value(m, QStringLiteral("Distance [m]"));
            if (end == 0 || std::fabs(speed - speedSum / 30) > 0.0006 ||
                std::fabs(speed - fileSpeedSum / 30) > 0.0011 ||
                std::fabs(distance - fileDistance) > 0.0005 * 31)
                wrong << QStringLiteral("minute (%1, %2]: speed %3, expected %4; distance %5, the epochs' %6")
                             .arg(previous)
                             .arg(end)
                             .arg(speed)
                             .arg(speedSum / 30)
                             .arg(distance)
                             .arg(fileDistance);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join('\n')));
    }

    // Handles moved to a quarter and a half of the hour: every row lies within, every epoch and
    // minute within has its row, the day (at the stop) has none.
    void narrowedExportStaysInItsRange()
    {
        const quint32 from = quint32(kSeconds * 64 / 4), to = quint32(kSeconds * 64 / 2);
        const QString folder = exportWithHandles(from, to);
        QVERIFY(!folder.isEmpty());
        const VelorReport epochs =
            readVelorReport(exportFileEndingWith(folder, "_2s.csv"), QStringLiteral("SampleNr"));
        const VelorReport minutes =
            readVelorReport(exportFileEndingWith(folder, "_60s.csv"), QStringLiteral("SampleNr"));
        const VelorReport days =
            readVelorReport(exportFileEndingWith(folder, "_daily.csv"), QStringLiteral("Measurement Name "));
        QList<quint32> inside;
        for (quint32 s : qAsConst(m_epochs))
            if (s >= from && s <= to)
                inside << s;
        QCOMPARE(epochs.sampleNumbers(), inside);
        const QList<quint32> minutesInside = minuteRows(from, to);
        QVERIFY(!minutesInside.isEmpty() && minutesInside.first() >= from && minutesInside.last() <= to);
        QCOMPARE(minutes.sampleNumbers(), minutesInside);
        QVERIFY(days.rows.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestVelorHour)
#include "e2e_velorhour.moc"
