// A processing run's results put in place whole or not at all, also across a kill: the program is
// killed at each file-system call of the commit (every rename, sync, write and removal, the kit's
// save among them), then the next start's recovery runs, and the measurement's folder read back and
// the kit's file hold either wholly the earlier results with the kit as it was, or wholly the new
// ones with the kit processed with the new version; no staging folder is left. A commit an earlier
// version left without a plan gets the earlier results back whole.

#include "edition.h"
#include "kit.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "resultstaging.h"
#include "sessionfixture.h"
#include "simulatedkill.h"
#include "testenvironment.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace session;

namespace {

constexpr quint64 kHip = 0xa1;
constexpr quint64 kBack = 0xb2;
constexpr quint64 kKitId = 0x5eed;
constexpr int kFirst = 0x8101;
constexpr int kSecond = 0x8102;      // made by both, not processed again
constexpr int kOnlyEarlier = 0x8103; // made by the earlier run only
constexpr int kOnlyNew = 0x8104;     // made by the new run only
constexpr quint16 kProcessing = 0x600;
constexpr int kStateAttribute = 0;
constexpr int kEstimateAttribute = 7;
// The kit's states: as the kit model leaves it while a run goes on, kept results, new results.
constexpr int kStateRunning = 7;
constexpr int kStateKept = 8;
constexpr int kStateNew = 9;

Samples valued(double value)
{
    Samples samples;
    for (quint32 n = 0; n < 40; ++n)
        samples.append(qMakePair(n * 8, value));
    return samples;
}

void fill(Track *track, double value)
{
    for (const auto &s : valued(value))
        track->addScalarSample(s.first, s.second);
}

KitRecord record(int state, double estimate, double version)
{
    KitRecord r;
    r.attributes.insert(QString::number(kStateAttribute), state);
    r.attributes.insert(QString::number(kEstimateAttribute), estimate);
    r.versions.insert(kProcessing, version);
    return r;
}

QString dataPath()
{
    return KorvanHelper::instance()->getDataPath();
}

QStringList stagingFolders()
{
    return QDir(dataPath())
        .entryList({ResultStaging::kFolderPrefix + QLatin1Char('*')},
                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString stagingFolder(quint64 measurementId)
{
    return dataPath() + ResultStaging::kFolderPrefix + QString::number(measurementId, 16) + QLatin1Char('_') +
           QString::number(kKitId, 16);
}

// What a start reads of the measurement: per device and track, the one value all its samples have
// (-1 when they differ, 0 when there are none).
QMap<QString, double> storedResults(quint64 measurementId)
{
    MeasurementPtr m(new Measurement(nullptr, measurementId));
    m->loadMeasurementDataFromDisk();
    QMap<QString, double> results;
    for (quint64 serial : m->getTrackListSerials()) {
        TrackList *list = m->getTrackList(serial);
        for (Track *track : list->getTracks()) {
            track->requestData(0, 0xFFFFFFFFu);
            const Samples samples = scalarsOf(track);
            track->releaseData(0, 0xFFFFFFFFu);
            double value = samples.isEmpty() ? 0.0 : samples.first().second;
            for (const auto &s : samples)
                if (s.second != value)
                    value = -1.0;
            if (samples.size() != valued(0).size())
                value = -1.0;
            results.insert(QStringLiteral("%1/%2").arg(serial, 0, 16).arg(track->getTrackId(), 0, 16), value);
        }
    }
    return results;
}

std::unique_ptr<Kit> storedKit(quint64 measurementId)
{
    std::unique_ptr<Kit> kit(Kit::createForEdition(Edition::current(), kKitId));
    kit->setFolderOverride(true);
    kit->setFolderPath(dataPath() + QString::number(measurementId, 16));
    if (!kit->loadFromPath(kit->getAbsoluteFileName()))
        return nullptr;
    return kit;
}

QString describe(const QMap<QString, double> &results)
{
    QStringList parts;
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        parts << it.key() + '=' + QString::number(it.value());
    return parts.join(' ');
}

QString key(quint64 serial, int track)
{
    return QStringLiteral("%1/%2").arg(serial, 0, 16).arg(track, 0, 16);
}

} // namespace

class TestResultStaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killAtEachStepOfTheCommit();
    void commitOfAnEarlierVersionIsUndone();

private:
    // A measurement whose kit was processed (results of value 1) and is being processed again.
    quint64 makeProcessedMeasurement();
};

void TestResultStaging::initTestCase()
{
    Edition::setCurrent(Edition::fromIndex(Edition::Tempa));
    Kit::registerKitClass(Edition::Tempa, [](quint64 id) { return new Kit(id); });
}

void TestResultStaging::cleanupTestCase()
{
    Kit::registerKitClass(Edition::Tempa, nullptr);
}

quint64 TestResultStaging::makeProcessedMeasurement()
{
    MeasurementPtr m = makeMeasurement();
    for (const auto &[serial, track] : {qMakePair(kHip, kFirst), qMakePair(kHip, kSecond),
                                        qMakePair(kBack, kFirst), qMakePair(kBack, kOnlyEarlier)})
        addScalarTrack(m.get(), serial, track, valued(1.0));
    if (!m->saveAllDeviceData())
        return 0;
    Kit kit(kKitId);
    kit.setFolderOverride(true);
    kit.setFolderPath(m->measurementFolder());
    record(kStateRunning, 60.0, 1.0).applyTo(&kit);
    return kit.writeNow() ? m->getId() : 0;
}

void TestResultStaging::killAtEachStepOfTheCommit()
{
    const QMap<QString, double> earlier{{key(kHip, kFirst), 1.0},
                                        {key(kHip, kSecond), 1.0},
                                        {key(kBack, kFirst), 1.0},
                                        {key(kBack, kOnlyEarlier), 1.0}};
    const QMap<QString, double> replaced{{key(kHip, kFirst), 2.0},
                                         {key(kHip, kSecond), 1.0},
                                         {key(kHip, kOnlyNew), 2.0},
                                         {key(kBack, kFirst), 2.0},
                                         {key(kBack, kOnlyEarlier), 1.0}};
    SimulatedKill noSyncs;
    const FileSystemCalls::Scope fast(&noSyncs);
    int kills = 0, earlierKept = 0, replacedAfterKill = 0;
    for (int nth = 1;; ++nth) {
        const quint64 id = makeProcessedMeasurement();
        QVERIFY(id);
        const QString at = QStringLiteral("killed at call %1").arg(nth);
        QCOMPARE(storedResults(id), earlier);
        SimulatedKill kill;
        kill.atCall(nth);
        bool planWritten = false;
        bool committed = false;
        {
            MeasurementPtr m(new Measurement(nullptr, id));
            m->loadMeasurementDataFromDisk();
            Kit kit(kKitId);
            kit.setFolderOverride(true);
            kit.setFolderPath(m->measurementFolder());
            QVERIFY(kit.loadFromPath(kit.getAbsoluteFileName()));
            auto staging = std::make_unique<ResultStaging>(
                m.get(), stagingFolder(id), [](const QList<Track *> &tracks) { qDeleteAll(tracks); });
            for (const auto &[serial, track] :
                 {qMakePair(kHip, kFirst), qMakePair(kHip, kOnlyNew), qMakePair(kBack, kFirst)}) {
                Track *staged = staging->stage(serial, track);
                QVERIFY(staged);
                fill(staged, 2.0);
                // Stored apart as the run's stages store them; the commit's own calls follow.
                QVERIFY(staged->saveAndReleaseAll());
            }
            // From here on the process dies at the nth call: what it would still do in memory
            // reaches the disk no more.
            const FileSystemCalls::Scope scope(&kill);
            QString why;
            committed =
                staging->commit(&kit, record(kStateNew, 55.0, 2.0), record(kStateKept, 60.0, 1.0), &why);
            planWritten = QFileInfo::exists(stagingFolder(id) + QStringLiteral("/plan"));
            staging.reset();
            m.reset();
        }
        // The next start.
        ResultStaging::recoverLeftovers(dataPath());
        QVERIFY2(stagingFolders().isEmpty(), qPrintable(at + ": " + stagingFolders().join(' ')));
        const QMap<QString, double> stored = storedResults(id);
        const std::unique_ptr<Kit> kit = storedKit(id);
        QVERIFY2(kit, qPrintable(at));
        const int state = kit->getKitAttribute(kStateAttribute).toInt();
        const double version = kit->getProcessorVersion(kProcessing);
        const double estimate = kit->getKitAttribute(kEstimateAttribute).toDouble();
        if (stored == replaced) {
            QVERIFY2(state == kStateNew && version == 2.0 && estimate == 55.0,
                     qPrintable(QStringLiteral("%1: new results, kit %2 %3 %4")
                                    .arg(at)
                                    .arg(state)
                                    .arg(version)
                                    .arg(estimate)));
            if (kill.killed())
                ++replacedAfterKill;
        } else {
            QVERIFY2(stored == earlier, qPrintable(at + ": a mix of results: " + describe(stored)));
            QVERIFY2(!committed, qPrintable(at));
            // The kit as it was: as a run left it (the kit model takes that back) before the commit
            // began, as the run records kept results once it had.
            QVERIFY2(state == (planWritten ? kStateKept : kStateRunning) && version == 1.0 &&
                         estimate == 60.0,
                     qPrintable(QStringLiteral("%1: earlier results, kit %2 %3 %4")
                                    .arg(at)
                                    .arg(state)
                                    .arg(version)
                                    .arg(estimate)));
            ++earlierKept;
        }
        if (!kill.killed()) {
            // The commit ran to its end: the last step was reached and the new results are in.
            QVERIFY(committed);
            QCOMPARE(stored, replaced);
            break;
        }
        ++kills;
        QVERIFY2(nth < 500, "the commit does not end");
    }
    // Both outcomes were met: kills before and after the point of no return.
    QVERIFY(earlierKept > 0);
    QVERIFY(replacedAfterKill > 0);
    qInfo() << kills << "kills:" << earlierKept << "kept the earlier results," << replacedAfterKill
            << "were finished by the recovery";
}

// An earlier version's commit wrote no plan; killed after it moved one earlier result aside and the
// new one in, the earlier results come back whole.
void TestResultStaging::commitOfAnEarlierVersionIsUndone()
{
    const quint64 id = makeProcessedMeasurement();
    QVERIFY(id);
    const QString hipFolder = dataPath() + QString::number(id, 16) + QStringLiteral("/a1/");
    const QString staging = stagingFolder(id);
    const QString aside = staging + QStringLiteral("/previous/a1/");
    const QString stagedHip = staging + QStringLiteral("/%1/a1/").arg(id, 0, 16);
    const QStringList names = QDir(hipFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY(names.size() >= 2);
    QVERIFY(QDir().mkpath(aside));
    QVERIFY(QDir().mkpath(stagedHip));
    // One stored entry aside with a stand-in of the new one in its place, another still waiting.
    QVERIFY(QDir().rename(hipFolder + names.at(0), aside + names.at(0)));
    QVERIFY(QDir().mkpath(hipFolder + names.at(0)));
    QVERIFY(QDir().mkpath(stagedHip + names.at(1)));

    ResultStaging::recoverLeftovers(dataPath());
    QVERIFY(stagingFolders().isEmpty());
    QCOMPARE(QDir(hipFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), names);
    QCOMPARE(storedResults(id).value(key(kHip, kFirst)), 1.0);
    QCOMPARE(storedResults(id).value(key(kHip, kSecond)), 1.0);
}

KORVAN_TEST_MAIN(TestResultStaging)

#include "tst_resultstaging.moc"
