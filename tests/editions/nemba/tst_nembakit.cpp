// The data-logger edition's kit and kit model: the kit file with its
// embedded device records (layout, round trip, damaged and foreign files),
// the device copies and their sharing with a measurement's copy, the rows and
// the sensor-range choice read as a boolean, the kit state machine driven by
// the live devices, and the copy of a kit into a measurement.
#include "../../data/filefixture.h"

#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "kit.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "nembakit.h"
#include "nembakitmodel.h"
#include "pebblodevice.h"
#include "tempakit.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace {

// Ends in a slash so that a file name can follow directly. Kit files are named after the kit's id
// in hexadecimal, as "4d.kqnk" for 0x4d.
QString kitsFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/");
}

// Used by init alone, so that no test starts with data left by the one before.
QString dataFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
}

// The stream settings of every stored file, set here without the product's helper.
void storedFormat(QDataStream &stream)
{
    // Both settings must be made before the first value passes through the stream. The encoding of
    // a variant map depends on the stream version, so fixed values here make a change of the
    // stored format show up as a failure.
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setVersion(QDataStream::Qt_5_13);
}

// The bytes the kit's attribute map takes in its file.
QByteArray attributeBytes(const QVariantMap &attributes)
{
    // Serialised apart from the kit because the map has no fixed length; its size is what locates
    // the device count behind it.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    storedFormat(stream);
    stream << attributes;
    return bytes;
}

} // namespace

// Live devices sit in the shared devices model, kits hold their own copies, and a kit model given
// that devices model carries live changes into the copies of its kits. Storage tests need no save
// call: adding a device or setting the attribute is expected to write the kit's file.
class TestNembaKit : public QObject
{
    Q_OBJECT
private:
    // Exists only between init and cleanup, so nothing a test creates may use it after that test
    // has ended.
    DevicesModel *m_devices = nullptr;

    // Returns the device after handing it to the shared model. Callers use the pointer but do not
    // delete it.
    PebbloDevice *liveDevice(quint64 serial, const QString &label, int state = PebbloDevice::STATE_IDLE)
    {
        // The serial is padded with zeros to eight hexadecimal digits behind a fixed start, so
        // 0x32 gives the address 00a000000032 that the reload test compares.
        auto *device =
            new PebbloDevice(serial, QStringLiteral("00a0%1").arg(serial, 8, 16, QLatin1Char('0')));
        // Label, online flag and state are set before the device joins the model, so none of this
        // setup counts as a live change there.
        device->setLabel(label);
        device->setOnline(true);
        device->setState(state);
        m_devices->addDevice(device);
        return device;
    }

    // A kit in "Kits/" with three device copies (newest first: 0x33, 0x32, 0x31) and high sensitivity on.
    NembaKit *threeDeviceKit(quint64 id)
    {
        // The caller owns the kit. Its file is on disk once this returns, and the tests read it
        // straight away.
        auto *kit = new NembaKit(id);
        // This is the only attribute set, which is why the tests can spell out the whole stored
        // map: "KitsMap" holding the key "1" with the text "true".
        kit->setKitAttributeQML(NembaKit::ATTR_KIT_SENSOR_CONFIG, QStringLiteral("true"));
        kit->addDevice(liveDevice(0x31, QStringLiteral("one")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        kit->addDevice(liveDevice(0x32, QStringLiteral("two")), PebbloDevice::HUMAN_POS_RIGHT_FOOT);
        kit->addDevice(liveDevice(0x33, QStringLiteral("three")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        return kit;
    }

private slots:
    // Runs once, before the first init, because init looks an edition up and makes it current.
    void initTestCase() { registerEditions(); }
    void init()
    {
        // Repeated for each test function and each data row. The folders are emptied too, since a
        // kit file left by the previous row would add a row to the next folder scan.
        Edition::setCurrent(Edition::fromIndex(Edition::Nemba));
        QDir(kitsFolder()).removeRecursively();
        QDir(dataFolder()).removeRecursively();
        m_devices = new DevicesModel();
    }
    // Called after the test function has returned. Kit models declared in a test are destroyed by
    // then, so the devices model they were given outlives them.
    void cleanup()
    {
        delete m_devices;
        m_devices = nullptr;
    }

    void fileLayout()
    {
        // The kit stays in scope, yet the file is complete already: the checks below read what
        // adding the devices wrote.
        std::unique_ptr<NembaKit> kit(threeDeviceKit(0x4d));
        QFile file(kitsFolder() + QStringLiteral("4d.kqnk"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream stream(&file);
        storedFormat(stream);
        qint64 version = 0, id = 0;
        QVariantMap attributes;
        quint32 count = 0;
        // The header is two 8-byte integers, then the attribute map of variable length, then a
        // 4-byte count. The damaged-file test computes its offsets from the same layout.
        stream >> version >> id >> attributes >> count;
        QCOMPARE(version, qint64(20190107));
        QCOMPARE(id, qint64(0x4d));
        QCOMPARE(attributes, (QVariantMap{{"KitsMap", QVariantMap{{"1", "true"}}}}));
        QCOMPARE(count, quint32(3));
        // Each device record begins with its own format version and the serial, newest first.
        QList<qint64> serials;
        for (quint32 i = 0; i < count; ++i) {
            // Reading the version and the serial moves the file on by 16 bytes. The position is
            // kept so that the record can be read again from its first byte.
            const qint64 at = file.pos();
            qint64 recordVersion = 0, serial = 0;
            stream >> recordVersion >> serial;
            QCOMPARE(recordVersion, qint64(20190107));
            serials << serial;
            // The rest of the record belongs to the device record's own format.
            QVERIFY(file.seek(at));
            // The stream operator creates the device and leaves it to the caller, so it is deleted
            // at the end of each pass.
            PebbloDevice *record = nullptr;
            stream >> record;
            QVERIFY(record);
            QCOMPARE(qint64(record->getSerial()), serial);
            delete record;
        }
        QCOMPARE(serials, (QList<qint64>{0x33, 0x32, 0x31}));
        // No processor versions and no change time follow.
        QVERIFY(stream.atEnd());
        // Reaching the end is not enough, because a read that ran short would also stop there. The
        // status shows that every value was complete.
        QCOMPARE(stream.status(), QDataStream::Ok);
    }

    void storedAndReloaded()
    {
        std::unique_ptr<NembaKit> kit(threeDeviceKit(0x4d));
        NembaKitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reloadStorables();
        // The rows appear only after the read in the thread pool has been handed over, hence the
        // wait.
        QTRY_COMPARE(model.rowCount(), 1);
        auto *read = qobject_cast<NembaKit *>(model.getKitAt(0));
        QVERIFY(read);
        QCOMPARE(read->getId(), quint64(0x4d));
        QCOMPARE(read->deviceSerials(), (QList<quint64>{0x33, 0x32, 0x31}));
        // Nothing about processor versions is in the file, so a kit that was read back has none.
        QCOMPARE(read->getProcessorVersions(), (QMap<quint16, double>()));
        QVERIFY(read->isHighSensitivity());
        const QList<PebbloDevice *> records = read->getDevices();
        QCOMPARE(records.at(0)->getLabel(), QStringLiteral("three"));
        // Row 1 is serial 0x32, so the address must come back with its zero padding intact.
        QCOMPARE(records.at(1)->getBtAddress(), QStringLiteral("00a000000032"));
        QCOMPARE(int(records.at(1)->getDevicePosition()), int(PebbloDevice::HUMAN_POS_RIGHT_FOOT));
        QCOMPARE(int(records.at(2)->getDevicePosition()), int(PebbloDevice::HUMAN_POS_LEFT_HAND));
        // Read in the thread pool, handed over with its model and records.
        QCOMPARE(read->thread(), thread());
        // A queued event is delivered in the thread an object belongs to. A record left behind in
        // a pool thread would miss its events, so each one is checked and not just the kit.
        for (PebbloDevice *record : records)
            QCOMPARE(record->thread(), thread());
        auto *devicesOfKit = qobject_cast<DevicesModel *>(read->getDevicesModel());
        QVERIFY(devicesOfKit);
        QCOMPARE(devicesOfKit->thread(), thread());
        QAbstractItemModelTester kitTester(devicesOfKit,
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model gives serials as hexadecimal text without a prefix, in the kit's own order
        // with the newest first.
        QCOMPARE(devicesOfKit->getSerials(), (QStringList{"33", "32", "31"}));
        QCOMPARE(devicesOfKit->data(devicesOfKit->index(1, 0), DevicesModel::DevicePosition).toInt(),
                 int(PebbloDevice::HUMAN_POS_RIGHT_FOOT));
        QCOMPARE(read->label(), QStringLiteral("NEMBA Kit"));
    }

    // The second column is a small command that the test compares word for word. Text it does not
    // know leaves the bytes as they are, and "none" relies on that.
    void damagedAndForeignFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty file") << "4d.kqnk"
                                    << "empty";
        // Version and id take 16 bytes, so a cut after 12 leaves the version whole and the id half
        // read.
        QTest::newRow("cut inside the header") << "4d.kqnk"
                                               << "cut 12";
        // Two of the count's four bytes remain.
        QTest::newRow("cut inside the device count") << "4d.kqnk"
                                                     << "cut count+2";
        QTest::newRow("cut inside the last record") << "4d.kqnk"
                                                    << "cut end-5";
        // The largest signed 32-bit number as a count, in front of bytes for three records.
        QTest::newRow("device count beyond the bytes") << "4d.kqnk"
                                                       << "count 0x7fffffff";
        // The three records are intact and only the fourth is missing, so the fault shows at the
        // very end of the read.
        QTest::newRow("one record more than stored") << "4d.kqnk"
                                                     << "count 4";
        QTest::newRow("bytes after the last record") << "4d.kqnk"
                                                     << "append";
        QTest::newRow("negative format version") << "4d.kqnk"
                                                 << "version -1";
        // The bytes are those of a good kit. Only the id inside, 4d, disagrees with the file name,
        // 4e.
        QTest::newRow("stored under another kit's name") << "4e.kqnk"
                                                         << "none";
        QTest::newRow("running kit record") << "4d.kqnk"
                                            << "running kit";
    }
    // Builds a good file, damages its bytes and stores them under the row's name. The result is
    // then tried twice: by loading it directly and by scanning the folder with a good kit beside
    // it.
    void damagedAndForeignFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, damage);
        QByteArray bytes;
        {
            // The kit is destroyed and its file removed inside this block. Otherwise the intact
            // original would be found by the scan in the row that stores it under another name,
            // and two kits would be listed.
            std::unique_ptr<NembaKit> kit(threeDeviceKit(0x4d));
            bytes = fileBytes(kitsFolder() + QStringLiteral("4d.kqnk"));
            QVERIFY(QFile::remove(kitsFolder() + QStringLiteral("4d.kqnk")));
        }
        // The count follows 8 bytes of version, 8 bytes of id and the map. The map given here must
        // equal the one threeDeviceKit stores, or the patch would hit the wrong bytes.
        const int countAt = 16 + attributeBytes({{"KitsMap", QVariantMap{{"1", "true"}}}}).size();
        // Overwrites four bytes with four, so the file keeps its length and only the number of
        // records it claims changes.
        const auto patchCount = [&bytes, countAt](quint32 count) {
            QByteArray field;
            QDataStream stream(&field, QIODevice::WriteOnly);
            storedFormat(stream);
            stream << count;
            bytes.replace(countAt, 4, field);
        };
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("cut 12"))
            bytes.truncate(12);
        else if (damage == QLatin1String("cut count+2"))
            bytes.truncate(countAt + 2);
        else if (damage == QLatin1String("cut end-5"))
            bytes.chop(5);
        else if (damage == QLatin1String("count 0x7fffffff"))
            patchCount(0x7fffffff);
        else if (damage == QLatin1String("count 4"))
            patchCount(4);
        else if (damage == QLatin1String("append"))
            bytes.append(QByteArray(12, '\0'));
        else if (damage == QLatin1String("version -1"))
            bytes.replace(0, 8, QByteArray(8, '\xff'));
        else if (damage == QLatin1String("running kit")) {
            // A kit of another edition is saved under the same id, and its bytes then take the
            // place of the good ones. The id therefore fits the file name and only the content is
            // foreign.
            std::unique_ptr<TempaKit> running(new TempaKit(0x4d));
            running->setKitAttribute(TempaKit::ATTR_LEFT_SERIAL, QStringLiteral("31"));
            QVERIFY(running->saveToDisk());
            bytes = fileBytes(kitsFolder() + QStringLiteral("4d.tmk"));
            QVERIFY(QFile::remove(kitsFolder() + QStringLiteral("4d.tmk")));
        }
        const QString path = kitsFolder() + name;
        QVERIFY(writeFile(path, bytes));

        // Loading directly shows the refusal itself, which a scan would hide by merely leaving the
        // file out. The loaded signal must stay silent as well.
        NembaKit probe(0);
        QSignalSpy loaded(&probe, &Kit::loadedKitFromDisk);
        QVERIFY(!probe.loadFromFile(path, false));
        QCOMPARE(loaded.count(), 0);

        // A scan skips it and goes on with the good kit beside it.
        {
            // Written after the damaged file and released at once; its file is all the scan needs.
            std::unique_ptr<NembaKit> good(new NembaKit(0x4f));
            good->addDevice(liveDevice(0x41, QStringLiteral("good")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        }
        NembaKitModel model(m_devices, nullptr, 0);
        model.reloadStorables();
        QTRY_COMPARE(model.rowCount(), 1);
        // One row may be reached before the scan is done with the damaged file. Once the pool is
        // idle and its events are delivered, a wrongly accepted kit would show in the ids compared
        // next.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(model.getKitIDs(), QStringList{"4f"});
        QCOMPARE(model.getKitAt(0)->deviceSerials(), QList<quint64>{0x41});
    }

    void deviceCopies()
    {
        PebbloDevice *live = liveDevice(0x31, QStringLiteral("live"));
        const QString liveFile = live->getAbsoluteFileName();
        // Taken before the kit touches the device. The check that it is not empty matters, because
        // two unreadable files would also compare equal at the end.
        const QByteArray liveRecord = fileBytes(liveFile);
        QVERIFY(!liveRecord.isEmpty());

        NembaKit kit(0x4a);
        // Counts the saves: one for each device accepted, and none for the two calls that are
        // ignored further down.
        QSignalSpy saved(&kit, &Storable::persistentChanged);
        kit.addDevice(live, PebbloDevice::HUMAN_POS_LEFT_HAND);
        // The same device may be added twice. Each call makes a copy of its own with its own body
        // position, and the later one goes to the front.
        kit.addDevice(live, PebbloDevice::HUMAN_POS_RIGHT_FOOT);
        QCOMPARE(saved.count(), 2);
        const QList<PebbloDevice *> copies = kit.getDevices();
        QCOMPARE(copies.size(), 2);
        QVERIFY(!copies.contains(live));
        QCOMPARE(kit.deviceSerials(), (QList<quint64>{0x31, 0x31}));
        QCOMPARE(int(copies.at(0)->getDevicePosition()), int(PebbloDevice::HUMAN_POS_RIGHT_FOOT));
        QCOMPARE(int(copies.at(1)->getDevicePosition()), int(PebbloDevice::HUMAN_POS_LEFT_HAND));
        QCOMPARE(copies.at(0)->getLabel(), QStringLiteral("live"));
        // One of the kit's own copies is not copied again.
        kit.addDevice(copies.at(0), PebbloDevice::HUMAN_POS_LEFT_FOOT);
        kit.addDevice(nullptr, PebbloDevice::HUMAN_POS_LEFT_FOOT);
        // Comparing the lists compares pointers, so the same two copies must still be there in the
        // same order.
        QCOMPARE(kit.getDevices(), copies);
        QCOMPARE(saved.count(), 2);
        // The copies are kept in the kit's file only: the live record and its file are untouched.
        QCOMPARE(int(live->getDevicePosition()), int(PebbloDevice::HUMAN_POS_UNDEFINED));
        QCOMPARE(fileBytes(liveFile), liveRecord);
        QVERIFY(QFile::exists(kitsFolder() + QStringLiteral("4a.kqnk")));

        // With two copies of one serial the first in the list is returned, which is the one added
        // last.
        QCOMPARE(kit.getDevice(0x31), copies.at(0));
        // Must come before the call that logs. The text has to match exactly, and the test fails
        // if the message never appears; the id is printed in hexadecimal.
        QTest::ignoreMessage(QtCriticalMsg, "Device with id 99 not found, returing NULL");
        QCOMPARE(kit.getDevice(0x99), static_cast<PebbloDevice *>(nullptr));
    }

    void clonesShareTheRecords()
    {
        // Not held by a smart pointer because the kit is handed to a model later, which also
        // deletes it.
        auto *kit = new NembaKit(0x4b);
        kit->addDevice(liveDevice(0x51, QStringLiteral("a")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        kit->setKitAttributeQML(NembaKit::ATTR_KIT_SENSOR_CONFIG, QStringLiteral("false"));
        kit->setProcessorVersion(257);
        kit->setSelected(true);
        std::unique_ptr<NembaKit> copy(kit->clone());
        QCOMPARE(copy->getId(), kit->getId());
        // Equal pointers: the clone takes over the very same records, while its devices model,
        // compared below, is its own. Settings are carried over, but processor versions and the
        // selection are not.
        QCOMPARE(copy->getDevices(), kit->getDevices());
        QCOMPARE(copy->getKitAttributeQML(NembaKit::ATTR_KIT_SENSOR_CONFIG), QStringLiteral("false"));
        QVERIFY(!copy->hasProcessorVersion(257));
        QVERIFY(!copy->isSelected());
        QVERIFY(copy->getDevicesModel() != kit->getDevicesModel());

        // A live change reaches the one record both kits hold.
        NembaKitModel model(m_devices, nullptr, 0);
        // Only the original is in the model. The clone sees the new voltage because the record
        // that gets updated belongs to both.
        model.addKit(kit);
        m_devices->getDeviceBySerial(0x51)->setBatteryVoltage(3555);
        QCOMPARE(copy->getDevices().first()->getBatteryVoltage(), quint16(3555));

        // The record outlives the kit it was copied for while the copy holds it.
        QPointer<PebbloDevice> record(copy->getDevices().first());
        model.deleteKitByIdQML(QStringLiteral("4b"));
        // Objects marked for later deletion are destroyed only when such events are delivered.
        // Without this line the record might look alive just because its first kit had not been
        // deleted yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(record);
        QCOMPARE(copy->getDevices().first()->getSerial(), quint64(0x51));
        QCOMPARE(copy->getDevicesModel()->property("Count").toInt(), 1);
        // The clone was the last holder, so the record has to go with it at once.
        copy.reset();
        QVERIFY(!record);
    }

    void roles()
    {
        NembaKitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *kit = new NembaKit(0x2c);
        kit->setSelected(true);
        kit->setKitAttributeQML(NembaKit::ATTR_KIT_SENSOR_CONFIG, QStringLiteral("true"));
        model.addKit(kit);
        // The role numbers are written out because they are part of what is tested. They start one
        // above Qt::UserRole, which is 256.
        const QHash<int, QByteArray> names{{257, "KitID"}, {258, "KitSelected"}, {259, "SensorRange"}};
        QCOMPARE(model.roleNames(), names);
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, 257), QVariant("2c"));
        QCOMPARE(model.data(row, 258), QVariant(true));
        QCOMPARE(model.data(row, 259), QVariant(true));
        // One number past the last role, and then one row past the last kit: both must give an
        // invalid value, not a default such as false.
        QVERIFY(!model.data(row, 260).isValid());
        QVERIFY(!model.data(model.index(1, 0), 257).isValid());

        model.setDataByID(QStringLiteral("2c"), false, NembaKitModel::SelectedRole);
        QVERIFY(!kit->isSelected());
    }

    // The range counts as high for the text "true" in either case, for "1", and for a number or
    // boolean that is true. Other text counts as low.
    void sensorRangeIsABoolean_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("high");
        // An invalid variant stands for an attribute that was never stored; the test skips the set
        // call for it.
        QTest::newRow("never set") << QVariant() << false;
        QTest::newRow("screen's true") << QVariant("true") << true;
        QTest::newRow("upper case") << QVariant("TRUE") << true;
        QTest::newRow("screen's false") << QVariant("false") << false;
        QTest::newRow("empty text") << QVariant("") << false;
        QTest::newRow("one as text") << QVariant("1") << true;
        QTest::newRow("zero as text") << QVariant("0") << false;
        // A plain conversion by QVariant would call this text true, since it rejects only empty
        // text, "0" and "false". This row holds the stricter rule in place.
        QTest::newRow("other text") << QVariant("yes") << false;
        QTest::newRow("number") << QVariant(1) << true;
        QTest::newRow("bool") << QVariant(true) << true;
    }
    void sensorRangeIsABoolean()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, high);
        NembaKitModel model(m_devices, nullptr, 0);
        auto *kit = new NembaKit(0x2d);
        if (stored.isValid())
            kit->setKitAttribute(NembaKit::ATTR_KIT_SENSOR_CONFIG, stored);
        // Added after the attribute is set, so the first read through the role has to interpret
        // the stored value as it is.
        model.addKit(kit);
        QCOMPARE(model.getDataByID(QStringLiteral("2d"), NembaKitModel::RangeConfig), QVariant(high));

        // Written through the role, it is stored as the text the screens write, and reads back the same.
        model.setDataByID(QStringLiteral("2d"), !high, NembaKitModel::RangeConfig);
        // The opposite of the current value is written, so each row makes a real change. The row
        // with "TRUE" reads as high, is set to false and must then hold the text "false".
        QCOMPARE(kit->getKitAttributeQML(NembaKit::ATTR_KIT_SENSOR_CONFIG),
                 high ? QStringLiteral("false") : QStringLiteral("true"));
        QCOMPARE(model.getDataByID(QStringLiteral("2d"), NembaKitModel::RangeConfig), QVariant(!high));
        // A number is accepted for the role too and reads back as a boolean.
        model.setDataByID(QStringLiteral("2d"), 1, NembaKitModel::RangeConfig);
        QCOMPARE(model.getDataByID(QStringLiteral("2d"), NembaKitModel::RangeConfig), QVariant(true));
    }

    // The kit moves only when its devices agree. Two that record, or two that wait, make a
    // configured kit running; two that are idle, or two low on battery, make a running kit
    // stopped.
    void stateMachine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("expected");
        const int configured = NembaKit::STATE_CONFIGURED, running = NembaKit::STATE_RUNNING,
                  stopped = NembaKit::STATE_STOPPED;
        const int idle = PebbloDevice::STATE_IDLE, recording = PebbloDevice::STATE_RUNNING,
                  waiting = PebbloDevice::STATE_WAIT_RECORD, low = PebbloDevice::STATE_LOW_BATTERY;
        QTest::newRow("all recording") << configured << recording << recording << running;
        QTest::newRow("all waiting") << configured << waiting << waiting << running;
        // Either state alone would start the kit, but mixed they leave it configured.
        QTest::newRow("recording and waiting mixed") << configured << recording << waiting << configured;
        QTest::newRow("all idle again") << running << idle << idle << stopped;
        QTest::newRow("all with low battery") << running << low << low << stopped;
        // The same holds on the way to stopped: both states count, yet not in combination.
        QTest::newRow("idle and low battery mixed") << running << idle << low << running;
        // A stopped kit does not start again, even when both devices record.
        QTest::newRow("stopped stays") << stopped << recording << recording << stopped;
    }
    void stateMachine()
    {
        QFETCH(int, from);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, expected);
        // Both begin in a state that none of the rows uses, so every later call is a real change
        // of state.
        PebbloDevice *one = liveDevice(0x61, QStringLiteral("one"), PebbloDevice::STATE_INIT);
        PebbloDevice *two = liveDevice(0x62, QStringLiteral("two"), PebbloDevice::STATE_INIT);
        one->setBatteryVoltage(4100);
        // The model of all kits runs the machine too in this edition.
        NembaKitModel model(m_devices, nullptr, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *kit = new NembaKit(0x6a);
        kit->addDevice(one, PebbloDevice::HUMAN_POS_LEFT_HAND);
        kit->addDevice(two, PebbloDevice::HUMAN_POS_LEFT_HAND);
        // A new kit counts as configured, so only the other starting states have to be set.
        if (from != NembaKit::STATE_CONFIGURED)
            kit->setKitState(NembaKit::ATTR_KIT_STATE, from);
        model.addKit(kit);
        // The spies are created after the kit has joined the model, so signals from the
        // preparation are not counted.
        QSignalSpy changes(kit, &Kit::kitStateChanged);
        QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);

        // After this call the other device is still in its initial state, so the kit has no
        // agreement to act on until the second call.
        one->setState(first);
        two->setState(second);
        QCOMPARE(kit->getKitAttribute(NembaKit::ATTR_KIT_STATE).toInt(), expected);
        // At most one change may be announced. From running to stopped gives one signal; a row
        // that ends where it began gives none.
        QCOMPARE(changes.count(), expected == from ? 0 : 1);
        // At least one row update for each of the two device changes, even where the kit's own
        // state stays the same.
        QVERIFY(rows.count() >= 2);
        // The kit's copies follow the live devices.
        QCOMPARE(kit->getDevice(0x61)->getState(), first);
        QCOMPARE(kit->getDevice(0x62)->getState(), second);
        QCOMPARE(kit->getDevice(0x61)->getBatteryVoltage(), quint16(4100));
        QVERIFY(kit->getDevice(0x61)->isOnline());
        // The selected-kit counters are not this edition's.
        QCOMPARE(model.getSelectedKitsNumber(), 0);
    }

    void uploadedWithoutRevert()
    {
        // Owned by the smart pointer on the next line; the plain pointer remains for the calls
        // that take one.
        auto *m = new Measurement(nullptr, 0x7e);
        std::unique_ptr<Measurement> run(m);
        std::unique_ptr<NembaKit> kit(threeDeviceKit(0x7a));
        // The copy gets its own file in the measurement's folder, under the same kit file name.
        // The original in the kits folder is not what the model loads below.
        Kit *copy = run->addKitCopy(kit.get());
        QVERIFY(copy);
        QVERIFY(QFile::exists(run->measurementFolder() + QStringLiteral("/7a.kqnk")));
        NembaKitModel model(m_devices, nullptr, 1);
        QVERIFY(model.loadKitsForMeasurement(m));
        QCOMPARE(model.rowCount(), 1);
        auto *read = qobject_cast<NembaKit *>(model.getKitAt(0));
        QVERIFY(read);
        QCOMPARE(read->deviceSerials(), (QList<quint64>{0x33, 0x32, 0x31}));
        QCOMPARE(read->getDevices().first()->getLabel(), QStringLiteral("three"));

        // Two of the three devices are reported, which must not be enough: the kit stays
        // configured until the last one, 0x33, is uploaded.
        for (quint64 serial : {0x31, 0x32})
            m->setDeviceUploaded(serial);
        QCOMPARE(read->getKitAttribute(NembaKit::ATTR_KIT_STATE).toInt(), int(NembaKit::STATE_CONFIGURED));
        m->setDeviceUploaded(0x33);
        QCOMPARE(read->getKitAttribute(NembaKit::ATTR_KIT_STATE).toInt(), int(NembaKit::STATE_UPLOADED));
        // No track lists on disk, yet loading again does not take the upload back in this edition.
        QVERIFY(model.loadKitsForMeasurement(m));
        // The kit is fetched from the model again because the list has been loaded anew, so the
        // earlier pointer is not relied on.
        QCOMPARE(model.getKitAt(0)->getKitAttribute(NembaKit::ATTR_KIT_STATE).toInt(),
                 int(NembaKit::STATE_UPLOADED));
        // Empties the list while the measurement still exists.
        model.clearKitsInMeasurementList();
    }

    // A screen bound to the count hears of it when a measurement's kits are loaded and cleared,
    // and then reads the new count.
    void devicesCountIsAnnounced()
    {
        auto *m = new Measurement(nullptr, 0x7f);
        std::unique_ptr<Measurement> run(m);
        std::unique_ptr<NembaKit> kit(threeDeviceKit(0x7b));
        QVERIFY(run->addKitCopy(kit.get()));
        NembaKitModel model(m_devices, nullptr, 1);
        // The handler reads the property while the signal is being delivered. That shows the count
        // is already up to date when it is announced, and not only some time later.
        QList<int> heard;
        connect(&model, &NembaKitModel::deviceCountChanged, &model,
                [&] { heard << model.property("DevicesCount").toInt(); });
        QVERIFY(model.loadKitsForMeasurement(m));
        QVERIFY(!heard.isEmpty());
        // The last value is compared because loading may announce the count more than once on the
        // way to 3.
        QCOMPARE(heard.last(), 3);
        model.clearKitsInMeasurementList();
        QCOMPARE(heard.last(), 0);
    }

    void countsOrderAndCopies()
    {
        MeasurementController controller;
        NembaKitModel model(m_devices, &controller, 0);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // An empty model answers with the text "0", not with an empty string.
        QCOMPARE(model.getFirstKitID(), QStringLiteral("0"));
        QCOMPARE(model.property("DevicesCount").toInt(), 0);

        auto *nine = new NembaKit(0x9);
        nine->addDevice(liveDevice(0x71, QStringLiteral("a")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        nine->addDevice(liveDevice(0x72, QStringLiteral("b")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        auto *sixteen = new NembaKit(0x10);
        sixteen->addDevice(liveDevice(0x73, QStringLiteral("c")), PebbloDevice::HUMAN_POS_LEFT_HAND);
        for (Kit *kit :
             {static_cast<Kit *>(nine), static_cast<Kit *>(sixteen), static_cast<Kit *>(new NembaKit(0xa))})
            model.addKit(kit);
        // By value the kits would come as 0x9, 0xa, 0x10. Text order puts "10" first, and the
        // first kit id follows that order.
        model.reorder();
        // Ordered as text: "10" before "9" before "a".
        QCOMPARE(model.getKitIDs(), (QStringList{"10", "9", "a"}));
        QCOMPARE(model.getFirstKitID(), QStringLiteral("10"));
        // Counted over all kits: two devices in the first, one in the second and none in the
        // third.
        QCOMPARE(model.property("DevicesCount").toInt(), 3);

        // Handed to the controller below and not deleted here, unlike the measurements the other
        // tests hold themselves.
        auto *m = new Measurement(nullptr, 0x8e);
        m->setMeasurementType(KorvanApp::NEMBA);
        controller.addMeasurementOnHostToList(m);
        // Set before the copy is made, so that the check after it can tell an untouched state from
        // a reset one.
        nine->setKitState(NembaKit::ATTR_KIT_STATE, NembaKit::STATE_STOPPED);
        // Success returns the kit's id and refusal an empty string. The three calls after it fail
        // for different reasons: the kit is already in the measurement, measurement 8f is not
        // listed, and there is no kit b.
        QCOMPARE(model.addKitToMeasurement(QStringLiteral("9"), QStringLiteral("8e")), QStringLiteral("9"));
        QCOMPARE(model.addKitToMeasurement(QStringLiteral("9"), QStringLiteral("8e")), QString());
        QCOMPARE(model.addKitToMeasurement(QStringLiteral("9"), QStringLiteral("8f")), QString());
        QCOMPARE(model.addKitToMeasurement(QStringLiteral("b"), QStringLiteral("8e")), QString());
        QCOMPARE(m->getKitIds(), QList<quint64>{0x9});
        // The listed kit's state is not touched; the copy keeps the kit's devices.
        QCOMPARE(nine->getKitAttribute(NembaKit::ATTR_KIT_STATE).toInt(), int(NembaKit::STATE_STOPPED));
        QCOMPARE(m->getKit(0x9)->deviceSerials(), nine->deviceSerials());
    }
};

KORVAN_TEST_MAIN(TestNembaKit)
#include "tst_nembakit.moc"
