// The synchronisation's view of the application's stored objects: each
// category lists its owner's objects, read in the owner's thread also when
// the synchronisation's thread asks, and a reload request makes the owner
// read its folder again.
#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "kitmodel.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "modelcloudsyncstore.h"
#include "pebblodevice.h"
#include "testenvironment.h"
#include "velorkit.h"

#include <QDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The tests also use the id after kDevice and after kMeasurement as second objects. The values
// must stay far enough apart for no two objects to share an id, or one listed under the wrong
// category could go unnoticed.
constexpr quint64 kDevice = 0xD1;
constexpr quint64 kKit = 0x4B1;
constexpr quint64 kMeasurement = 0x3E1;

// The comparisons are about which objects are listed, not in which order. The objects are
// dereferenced here, so their owners must still be alive.
QList<quint64> sortedIds(const QList<Storable *> &objects)
{
    QList<quint64> ids;
    for (Storable *object : objects)
        ids << object->getId();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The owners as the root object makes them, all in this thread.
struct Owners
{
    Owners()
        : kits(std::make_unique<KitModel>(&devices, &measurements, 0)),
          registry(std::make_unique<DeviceManager>(&measurements, &devices, kits.get()))
    {
    }
    // The registry was given the pointer to the kits, so it goes first. The measurements and
    // devices follow after this body, as members, because both others were given their addresses.
    ~Owners()
    {
        registry.reset();
        kits.reset();
    }

    // Members are initialised in the order they are declared, so these two must stay above the
    // kits and the registry, whose constructors take their addresses.
    MeasurementController measurements;
    DevicesModel devices;
    std::unique_ptr<KitModel> kits;
    std::unique_ptr<DeviceManager> registry;
};

// The measurement has no parent, so the caller has to hand it to an owner or delete it. Its type
// matches the edition that init() makes current.
Measurement *velorMeasurement(quint64 id)
{
    auto *measurement = new Measurement(nullptr, id);
    measurement->setMeasurementType(KorvanApp::VELOR);
    return measurement;
}

// Runs the call in a thread of its own while this thread serves the owners'
// blocking calls, as the synchronisation's thread does.
QList<Storable *> fromOtherThread(CloudSyncStore &store, int category)
{
    QList<Storable *> result;
    std::atomic<bool> done{false};
    // The lambda writes to locals of this function by reference, so the function must not return
    // before the thread has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        result = store.localObjects(category);
        // Set after the result is stored, so whoever sees it set also sees the result.
        done = true;
    }));
    thread->start();
    // qWaitFor keeps this thread's event loop running, which is what lets a blocking call into the
    // owners return. Going straight to wait() would leave both threads waiting for each other.
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, korvanTestTimeout(10000));
    thread->wait();
    if (!ended)
        qWarning() << "the reading thread did not end";
    return result;
}

} // namespace

class TestModelCloudSyncStore : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first init(), which looks an edition up by its index.
    void initTestCase() { registerEditions(); }
    void init()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        auto *helper = KorvanHelper::instance();
        // The folders belong to the shared helper and outlast a test, so files saved for one row
        // would otherwise be read in the next.
        for (const QString &folder : {helper->getDataPath(), helper->getKitsPath(), helper->getDevicesPath()})
            QDir(folder).removeRecursively();
    }

    void listsEachOwnersObjects_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("otherThread");
        QTest::addColumn<QList<quint64>>("ids");
        const QList<quint64> devices{kDevice, kDevice + 1};
        const QList<quint64> kits{kKit};
        const QList<quint64> data{kMeasurement, kMeasurement + 1};
        for (bool other : {false, true}) {
            const char *where = other ? "from the sync thread" : "from the owners' thread";
            QTest::addRow("devices %s", where) << int(CloudSyncStore::Devices) << other << devices;
            QTest::addRow("kits %s", where) << int(CloudSyncStore::Kits) << other << kits;
            QTest::addRow("data %s", where) << int(CloudSyncStore::Data) << other << data;
            // No category has this number, so the list must be empty although every owner holds
            // objects.
            QTest::addRow("unknown %s", where) << 7 << other << QList<quint64>();
        }
    }

    void listsEachOwnersObjects()
    {
        QFETCH(int, category);
        QFETCH(bool, otherThread);
        QFETCH(QList<quint64>, ids);
        // Made anew for each row, so an object added in one row is not counted in another.
        Owners owners;
        QVERIFY(owners.registry->addDevice(new PebbloDevice(kDevice, QString())));
        QVERIFY(owners.registry->addDevice(new PebbloDevice(kDevice + 1, QString())));
        owners.kits->addKit(new VelorKit(kKit));
        owners.measurements.addMeasurementOnHostToList(velorMeasurement(kMeasurement));
        owners.measurements.addMeasurementOnHostToList(velorMeasurement(kMeasurement + 1));

        ModelCloudSyncStore store(&owners.measurements, owners.registry.get(), owners.kits.get());
        const QList<Storable *> objects =
            otherThread ? fromOtherThread(store, category) : store.localObjects(category);
        // With all three owners filled, a category that asked the wrong owner would show other
        // ids.
        QCOMPARE(sortedIds(objects), ids);
    }

    // The sync thread may outlive an owner at shutdown: it then sees nothing.
    void ownerGoneListsNothing()
    {
        // Held by pointer so that the owners can be destroyed while the store, which was given
        // their addresses, lives on.
        auto owners = std::make_unique<Owners>();
        owners->kits->addKit(new VelorKit(kKit));
        owners->measurements.addMeasurementOnHostToList(velorMeasurement(kMeasurement));
        QVERIFY(owners->registry->addDevice(new PebbloDevice(kDevice, QString())));
        ModelCloudSyncStore store(&owners->measurements, owners->registry.get(), owners->kits.get());
        // Shows that the store did list the kit before, so that the empty lists below come from
        // the owners being gone.
        QCOMPARE(store.localObjects(CloudSyncStore::Kits).size(), 1);
        owners.reset();
        for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data}) {
            QVERIFY(store.localObjects(category).isEmpty());
            // With no owner left to answer, the call from the other thread must come back empty
            // instead of blocking.
            QVERIFY(fromOtherThread(store, category).isEmpty());
            // There is nothing to compare here; the request just has to return without touching a
            // destroyed owner.
            store.reloadCategory(category);
        }
    }

    // Files the synchronisation put into a category's folder show up after the
    // reload request.
    void reloadReadsTheCategoryAgain_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<quint64>("id");
        QTest::newRow("devices") << int(CloudSyncStore::Devices) << kDevice;
        QTest::newRow("kits") << int(CloudSyncStore::Kits) << kKit;
        QTest::newRow("data") << int(CloudSyncStore::Data) << kMeasurement;
    }

    void reloadReadsTheCategoryAgain()
    {
        QFETCH(int, category);
        QFETCH(quint64, id);
        Owners owners;
        ModelCloudSyncStore store(&owners.measurements, owners.registry.get(), owners.kits.get());
        // Arrived from the share: one object of every category on disk.
        std::unique_ptr<Storable> device(new PebbloDevice(kDevice, QString()));
        std::unique_ptr<Storable> kit(new VelorKit(kKit));
        std::unique_ptr<Storable> measurement(velorMeasurement(kMeasurement));
        // Every category gets its file in every row, so a reload that read the wrong folder would
        // not find the expected id. The objects serve only to write these files and are not added
        // to an owner; the pointers above delete them.
        for (Storable *object : {device.get(), kit.get(), measurement.get()})
            QVERIFY(object->saveToDisk());
        // Nothing reads a folder unasked.
        QVERIFY(store.localObjects(category).isEmpty());

        store.reloadCategory(category);
        // The reload need not be finished when the request returns. The macro asks the store again
        // and again while events are handled, until the list matches or its time is up.
        QTRY_COMPARE(sortedIds(store.localObjects(category)), QList<quint64>{id});
    }
};

KORVAN_TEST_MAIN(TestModelCloudSyncStore)
#include "tst_modelcloudsyncstore.moc"
