// The kit list of a measurement is read by pool threads (useKits, getKit)
// while the kits-of-measurement model changes it in the GUI thread: every
// change the model makes must hold the measurement's kit lock. Run under
// ThreadSanitizer, an unguarded change is reported as a race.
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "helper.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "testenvironment.h"
#include "velorkit.h"

#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <memory>

// Runs one reader in the global thread pool against a GUI thread that keeps emptying and refilling
// the same kit list. The row counts checked here would hold without any lock; the overlap of the
// two threads is what gives ThreadSanitizer something to see.
class TestKitListLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerEditions(); }
    void modelChangesHoldTheKitLock()
    {
        Helper::instance()->setSetting(QStringLiteral("selectedApp"), int(KorvanApp::VELOR));
        DevicesModel devices;
        auto *measurement = new Measurement(nullptr, 0x7e);
        std::vector<std::unique_ptr<VelorKit>> originals;
        for (quint64 id : {0x71, 0x72, 0x73}) {
            originals.emplace_back(new VelorKit(id));
            // The measurement takes copies, so the originals stay owned by the vector.
            QVERIFY(measurement->addKitCopy(originals.back().get()));
        }
        KitModel model(&devices, nullptr, 1);
        QVERIFY(model.loadKitsForMeasurement(measurement));
        QCOMPARE(model.rowCount(), 3);

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        QFuture<void> reader = QtConcurrent::run([&] {
            while (!stop.load()) {
                const QList<KitUse> uses = measurement->useKits();
                quint64 sum = 0;
                for (const KitUse &use : uses)
                    sum += use->getId();
                Q_UNUSED(sum)
                ++reads;
            }
        });
        // Waiting for the first read proves that the reader is running before the list starts to
        // change.
        QVERIFY(QTest::qWaitFor([&] { return reads.load() > 0; }, korvanTestTimeout(5000)));
        const int before = reads.load();
        // Goes on for at least 50 rounds and until the reader has added 50 reads. With a starved
        // reader the cap ends the loop after round 10001, and the check on reads below then fails.
        for (int round = 0; round < 50 || reads.load() < before + 50; ++round) {
            model.clearKitsInMeasurementList();
            QCOMPARE(model.rowCount(), 0);
            QVERIFY(model.loadKitsForMeasurement(measurement));
            QCOMPARE(model.rowCount(), 3);
            if (round > 10000)
                break;
        }
        // The reader uses the measurement and these locals by reference, so it must have finished
        // before the measurement is deleted.
        stop.store(true);
        reader.waitForFinished();
        QVERIFY(reads.load() >= before + 50);

        delete measurement;
        QCOMPARE(model.rowCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

KORVAN_TEST_MAIN(TestKitListLock)
#include "tst_kitlistlock.moc"
