// Many kits processed at once on shared processors while the GUI thread reuses, aborts and replaces
// them: progress items set from pool threads while the report timer reads them, the semaphore of four,
// the abort flag, runs that end while a kit request reuses their processor, and the deletion of each
// processor after its last run. Each kit's run also computes a vector magnitude over its own device's
// tracks of one shared measurement. Built and run under ThreadSanitizer too (label tsan).

#include "edition.h"
#include "kit.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "processor.h"
#include "processorcontroller.h"
#include "sessionfixture.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QPointer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A processing id the stages of which work kit by kit (the soldier stage's, which this layer
// does not link).
constexpr int kKitStage = 1536;
constexpr quint64 kMeasurementId = 0x5a;
constexpr int kRounds = 12;
constexpr int kKitsPerRound = 8;
constexpr int kSamples = 1000;

std::atomic<int> g_maxInFlight{0};
std::atomic<int> g_kitRuns{0};
std::atomic<int> g_magnitudesOk{0};

// A stage that works on one kit per call, at most four at once per processor. Every request is for a
// kit of its own, whose device (the kit id as serial) has its own tracks.
class KitStage : public Processor
{
public:
    void startProcessKit(bool, QString kitIdHex) override
    {
        emit processingStarted();
        const quint64 serial = kitIdHex.toULongLong(nullptr, 16);
        Kit *kit = kitFor(serial);
        processingSemaphore().acquire();
        const int now = m_inFlight.fetch_add(1) + 1;
        int seen = g_maxInFlight.load();
        while (now > seen && !g_maxInFlight.compare_exchange_weak(seen, now)) {
        }
        const QString label = progressKey(serial, Track::DSP_VEC_MAG_ACC, 0);
        registerProgress(kit, label);
        registerProgress(kit, QStringLiteral("steps"));
        for (int p = 0; p <= 100 && checkAbort(); p += 10) {
            setProgress(kit, QStringLiteral("steps"), p);
            if (p % 30 == 0)
                updateProgress();
        }
        if (calcVecMagAccelerometer(serial, kit))
            g_magnitudesOk.fetch_add(1);
        removeKitProgress(kit);
        m_inFlight.fetch_sub(1);
        processingSemaphore().release();
        g_kitRuns.fetch_add(1);
        finishProcessing();
    }

    static QMap<quint64, Kit *> &kits()
    {
        static QMap<quint64, Kit *> map;
        return map;
    }

private:
    static Kit *kitFor(quint64 serial) { return kits().value(serial); }
    std::atomic<int> m_inFlight{0};
};

} // namespace

class TestProcessorStress : public QObject
{
    Q_OBJECT

private slots:
    void kitsOnSharedProcessors();
};

void TestProcessorStress::kitsOnSharedProcessors()
{
    TimeScale::setFactor(0.01);
    Edition::setCurrent(Edition::fromIndex(int(Edition::Velor)));
    ProcessorController::registerProcessorMaker(kKitStage,
                                                [](int) { return new KitStage; });
    // The stand-in processes kit by kit, as the stage it stands for.
    ProcessorController::setProcessorTraits(kKitStage, {1.013, true});
    auto *measurements = new MeasurementController;
    auto *m = new Measurement(nullptr, kMeasurementId);
    m->setMeasurementType(Edition::Velor);
    measurements->addMeasurementOnHostToList(m);

    std::vector<std::unique_ptr<Kit>> kits;
    for (int k = 0; k < kRounds * kKitsPerRound; ++k) {
        const quint64 serial = 0x100 + quint64(k);
        kits.emplace_back(new Kit(serial));
        KitStage::kits().insert(serial, kits.back().get());
        for (int id : {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW})
            session::addScalarTrack(m, serial, id, [] {
                session::Samples s;
                for (quint32 n = 0; n < kSamples; ++n)
                    s.append(qMakePair(n, double(n % 5)));
                return s;
            }());
    }

    {
        ProcessorController controller(measurements);
        int requests = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < kKitsPerRound; ++k) {
                controller.processKit(kMeasurementId, kits[size_t(round * kKitsPerRound + k)].get(),
                                      kKitStage);
                ++requests;
            }
            if (round % 7 == 3)
                controller.abortProcessing();
            if (round % 5 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(g_kitRuns.load() == requests, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(controller.livingProcessors() == 0, 10000);
        QVERIFY(g_maxInFlight.load() <= 4);
        QVERIFY(g_maxInFlight.load() >= 1);
        QCOMPARE(g_magnitudesOk.load(), requests);
        Track *last = m->getTrack(kits.back()->getId(), Track::DSP_VEC_MAG_ACC);
        QVERIFY(last);
        QCOMPARE(last->getNumberOfSamples(), quint32(kSamples));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KitStage::kits().clear();
    delete measurements;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProcessorController::unregisterProcessorMaker(kKitStage);
}

KORVAN_TEST_MAIN(TestProcessorStress)
#include "tst_processorstress.moc"
