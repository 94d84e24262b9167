// Kit states written from pool threads, as the kit processing writes them, while the GUI thread reads
// every role of the kits of the measurement and the processed count: run under ThreadSanitizer.

#include "edition.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorprocessor.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr quint64 kMeasurementId = 0x3b1;
constexpr int kKits = 4;
// Round 39, the last, writes 5.0 + 39 = 44.0 and, being odd, STATE_UPLOADED, so the final
// PROCESSED state has to come from the write after the loop.
constexpr int kRounds = 40;

} // namespace

class TestVelorKitThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    }

    void poolWritesWhileScreensRead()
    {
        MeasurementController measurements;
        auto *measurement = new Measurement(nullptr, kMeasurementId);
        measurement->setMeasurementType(Edition::Velor);
        measurements.addMeasurementOnHostToList(measurement);
        for (int i = 0; i < kKits; ++i) {
            // The local kit ends with each pass, so the worker threads later get their kits from
            // the model and not from here.
            VelorKit kit(quint64(0xc0 + i));
            kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(quint64(0x80 + i)));
            kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(VelorKit::STATE_PROCESSING));
            QVERIFY(measurement->addKitCopy(&kit));
        }
        VelorKitModel model(nullptr, &measurements, 1);
        model.loadKitsForMeasurement(measurement);
        QCOMPARE(model.rowCount(), kKits);

        // Plain threads stand in for the pool's: their join is a hand-over the race checker sees.
        std::vector<std::thread> runs;
        std::atomic<int> finished{0};
        for (int i = 0; i < kKits; ++i) {
            // Fetched on the GUI thread before the worker starts: a worker touches neither the
            // model nor another worker's kit, so each kit has one writing thread while the GUI
            // thread reads it.
            Kit *kit = model.getKitAt(i);
            runs.emplace_back([kit, &finished] {
                for (int round = 0; round < kRounds; ++round) {
                    kit->setKitAttribute(VelorKit::ATTR_REE, 5.0 + round);
                    kit->setKitState(VelorKit::ATTR_KIT_STATE,
                                     round % 2 ? VelorKit::STATE_UPLOADED : VelorKit::STATE_PROCESSING);
                }
                kit->setProcessorVersion(VelorProcessors::KVelorProcessor);
                kit->setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_PROCESSED);
                // Counted after the kit's last write, so the reading loop goes on until all four
                // kits have had theirs.
                finished.fetch_add(1);
            });
        }
        const auto running = [&finished] { return finished.load() < kKits; };
        int reads = 0;
        // The check stands at the end so that one full pass of reads happens even if the workers
        // are already done.
        do {
            for (int row = 0; row < model.rowCount(); ++row) {
                // Steps through the roles by number, so one placed after KitStatsRole would not be
                // read. The values are dropped, as they depend on how far the writers have come.
                for (int role = VelorKitModel::KitIDRole; role <= VelorKitModel::KitStatsRole; ++role)
                    model.data(model.index(row, 0), role);
            }
            model.getKitsProcessed();
            QCoreApplication::processEvents();
            ++reads;
        } while (running());
        // Joined before the checks below: a std::thread destroyed while joinable ends the program,
        // and the workers hold a reference to the local counter.
        for (std::thread &run : runs)
            run.join();
        QCoreApplication::processEvents(); // the queued state announcements
        QVERIFY(reads > 0);
        QCOMPARE(int(model.getKitsProcessed()), kKits);
        for (int row = 0; row < kKits; ++row) {
            QCOMPARE(model.data(model.index(row, 0), VelorKitModel::KitStateRole).toInt(),
                     int(VelorKit::STATE_PROCESSED));
            QCOMPARE(model.data(model.index(row, 0), VelorKitModel::RestingEnergyRole).toDouble(),
                     5.0 + kRounds - 1);
        }
    }
};

KORVAN_TEST_MAIN(TestVelorKitThreads)
#include "tst_velorkitthreads.moc"
