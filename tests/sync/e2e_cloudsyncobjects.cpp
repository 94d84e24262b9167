/*
 * Saves one session's device, kit and measurement files, uploads them to a WebDAV share and pulls
 * them into a second session, once with Apache and once with lighttpd. The two sessions share a
 * name but have separate local folders, A and B, so the share is the only way across. ObjectStore
 * owns the objects and lends them to the sync run. Session A has to be selected before its objects
 * are saved, because their files land in the selected session's folder.
 */
#include "edition.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "pebblodevice.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "velorkit.h"

#include <QTemporaryDir>

// The application's own stored objects of every category (device records,
// kits, measurements) through a real share into an empty session.
class CloudSyncObjectsE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCategoryReachesAnEmptySession_data();
    void everyCategoryReachesAnEmptySession();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
// The objects of one session, as their owners keep them.
class ObjectStore : public CloudSyncStore
{
public:
    // Takes ownership: the object must come from new and must not be deleted elsewhere.
    void add(int category, Storable *object) { m_objects[category].emplace_back(object); }
    // The pointers are lent and die with the store. A category that holds nothing yields an empty
    // list.
    QList<Storable *> localObjects(int category) override
    {
        QList<Storable *> list;
        for (const auto &object : m_objects[category])
            list << object.get();
        return list;
    }
    // Nothing is read back into memory, so a store that starts empty stays empty even after a
    // download; the test therefore compares files on disk.
    void reloadCategory(int) override {}

private:
    std::map<int, std::vector<std::unique_ptr<Storable>>> m_objects;
};
} // namespace

void CloudSyncObjectsE2E::initTestCase()
{
    Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
    // Shortens the application's waits, so a stalled request ends soon.
    TimeScale::setFactor(0.02);
    QVERIFY(m_dir.isValid());
}

void CloudSyncObjectsE2E::cleanupTestCase()
{
    m_servers.stop();
}

void CloudSyncObjectsE2E::everyCategoryReachesAnEmptySession_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("apache") << int(DavServer::Apache);
    QTest::newRow("lighttpd") << int(DavServer::Lighttpd);
}

void CloudSyncObjectsE2E::everyCategoryReachesAnEmptySession()
{
    QFETCH(int, kind);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Kind(kind), &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString name = QStringLiteral("Objects");
    // The row's tag keeps the servers apart: apache/A and lighttpd/A never mix.
    const QString root = m_dir.path() + QLatin1Char('/') + QTest::currentDataTag();

    const QString a = selectSession(root + QStringLiteral("/A"), name);
    QStringList files;
    {
        // Declared before the rig, which keeps its address, and so destroyed after it.
        ObjectStore store;
        // Device records are named "<serial>_<address>", with or without an address.
        store.add(CloudSyncStore::Devices, new PebbloDevice(0x4b5670d832dcafe3, QString()));
        store.add(CloudSyncStore::Devices, new PebbloDevice(0x1f00aa, QStringLiteral("AA:BB:CC:DD:EE:01")));
        store.add(CloudSyncStore::Kits, new VelorKit(0x4b1));
        auto *measurement = new Measurement(nullptr, 0x3e1);
        measurement->setMeasurementType(KorvanApp::VELOR);
        store.add(CloudSyncStore::Data, measurement);
        for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data}) {
            for (Storable *object : store.localObjects(category)) {
                QVERIFY(object->saveToDisk());
                // Kept relative to A, so that the same path can be looked up under B.
                files << QDir(a).relativeFilePath(object->getAbsoluteFileName());
            }
        }
        SyncRig rig(SyncRig::settingsFor(server), &store);
        // A true result does not mean success, since a refused share also gives true; the state
        // text decides.
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    }
    // Two devices, one kit and one measurement.
    QCOMPARE(files.size(), 4);
    QVERIFY2(files.contains(QStringLiteral("Devices/4b5670d832dcafe3_.kqd")), qPrintable(files.join(' ')));

    // An empty session of the same name pulls every object, byte for byte.
    const QString b = selectSession(root + QStringLiteral("/B"), name);
    {
        ObjectStore empty;
        SyncRig rig(SyncRig::settingsFor(server), &empty);
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    }
    for (const QString &file : qAsConst(files))
        QVERIFY2(fileBytes(b + file) == fileBytes(a + file) && !fileBytes(a + file).isEmpty(),
                 qPrintable(file));
    // Comparing whole folders also catches a surplus file in B, which the loop over A's files
    // cannot notice.
    for (const QString &folder : {QStringLiteral("Devices"), QStringLiteral("Kits"), QStringLiteral("Data")})
        QCOMPARE(snapshot(b + folder), snapshot(a + folder));
    // The device record read back is the device.
    PebbloDevice device(0, QString());
    // The device was built with id 0, so the id checked next can only come from loading.
    QVERIFY(device.loadFromPath(b + QStringLiteral("Devices/4b5670d832dcafe3_.kqd")));
    QCOMPARE(device.getId(), quint64(0x4b5670d832dcafe3));
}

KORVAN_TEST_MAIN(CloudSyncObjectsE2E)
#include "e2e_cloudsyncobjects.moc"
