/*
 * Exercises a device record through its public calls: written to disk, read back, renamed, and
 * watched through its signals while its live state changes. Tests that need a file either let
 * PebbloDevice write one or have RecordFixture write one in a chosen version, then pass the path
 * to readFile, which returns the loaded record as a new object for the caller to delete. The
 * Devices folder under the session path is shared by the test functions and emptied before each
 * one. The current edition is shared too, so the test that switches it sets it again at its end.
 */
#include "edition.h"
#include "helper.h"
#include "pebblodevice.h"
#include "recordfixture.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestPebbloDevice : public QObject
{
    Q_OBJECT

    static QString devicesFolder() { return TestEnvironment::current()->sessionPath() + QStringLiteral("Devices/"); }

    // Removing the folder and making it again also clears subfolders, so tests that compare the
    // complete file list see just what they wrote themselves.
    static void clearFolder()
    {
        QDir(devicesFolder()).removeRecursively();
        QDir().mkpath(devicesFolder());
    }

    // Reads one file as a folder scan would (a probe reading a new record).
    static PebbloDevice *readFile(const QString &path, QList<QPair<quint64, quint64>> *addresses = nullptr)
    {
        // The probe is a local that ends with this function, while the record it announces is a
        // separate object that the callers delete. The lambdas capture locals by reference, which
        // works because a connection without a receiver object runs its slot directly inside the
        // emit.
        PebbloDevice probe;
        PebbloDevice *read = nullptr;
        QObject::connect(&probe, &PebbloDevice::loadedDeviceFromDisk, [&](PebbloDevice *d) { read = d; });
        QObject::connect(&probe, &PebbloDevice::foundKnownBluetoothAddress, [&](quint64 address, quint64 serial) {
            if (addresses)
                addresses->append({address, serial});
        });
        // Null covers two outcomes: the load was refused, or it succeeded without announcing a
        // record.
        if (!probe.loadFromFile(path, false))
            return nullptr;
        return read;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so rows cannot see one
    // another's files.
    void init() { clearFolder(); }

    void newRecordIsSavedAtOnce()
    {
        // The constructor alone has to produce the file checked below; there is no call to
        // saveToDisk here.
        PebbloDevice device(0x1a2b3c4d5e6fULL, QStringLiteral("1a2b3c4d5e6f"));
        // The default label ends in the last four hex digits, 5e6f. getLabel and label are
        // different texts: the second gives the full twelve digits.
        QCOMPARE(device.getLabel(), QStringLiteral("Pebblo 5e6f"));
        QCOMPARE(device.label(), QStringLiteral("1a2b3c4d5e6f"));
        // Upper case, six digits, a dash and the next four; the last two digits, 6f, are left out.
        QCOMPARE(device.getBtIdentification(), QStringLiteral("1A2B3C-4D5E"));
        QCOMPARE(device.getId(), 0x1a2b3c4d5e6fULL);
        // The name joins serial and address with an underscore. Both are the same here; 12_abc.kqd
        // in the next test shows that the serial comes first.
        QVERIFY(QFile::exists(devicesFolder() + QStringLiteral("1a2b3c4d5e6f_1a2b3c4d5e6f.kqd")));
    }

    void recordWithoutSerialIsNeverWritten()
    {
        PebbloDevice device(0, QStringLiteral("abc"));
        QCOMPARE(device.getLabel(), QStringLiteral("-"));
        QVERIFY(!device.saveToDisk());
        QVERIFY(QDir(devicesFolder()).entryList(QDir::Files).isEmpty());
        // Giving the record a serial is enough to write its file, with no save call. 0x12 goes
        // into the name as 12, without padding.
        device.setSerial(0x12);
        QCOMPARE(QDir(devicesFolder()).entryList(QDir::Files), QStringList{QStringLiteral("12_abc.kqd")});
    }

    void roundTrip()
    {
        PebbloDevice device(0xfeedbeefULL, QStringLiteral("00a1b2c3d4e5"));
        device.setFirmware(QStringLiteral("190611120000V8RU"));
        device.setLabel(QStringLiteral("Left boot"));
        // The top and lowest bits are both set, so a field cut to 32 bits or passed through a
        // double would come back changed.
        device.setDecaNID(0x8000000000000001ULL);
        device.setDecaEUI(77);
        device.setDevicePosition(PebbloDevice::HUMAN_POS_LEFT_FOOT);
        // Halves and quarters are exact in a float, so the vector can be compared for equality
        // after the round trip.
        device.setLocation(QVector3D(1.5f, -2.25f, 3.0f));
        device.setState(PebbloDevice::STATE_RUNNING); // not stored
        device.setBatteryVoltage(3700);                // not stored
        QVERIFY(device.saveToDisk());

        PebbloDevice *read = readFile(device.getAbsoluteFileName());
        QVERIFY(read);
        QCOMPARE(read->getSerial(), 0xfeedbeefULL);
        QCOMPARE(read->getId(), 0xfeedbeefULL);
        QCOMPARE(read->getBtAddress(), QStringLiteral("00a1b2c3d4e5"));
        QCOMPARE(read->getUsbPort(), QStringLiteral("-"));
        QCOMPARE(read->getFirmware(), QStringLiteral("190611120000V8RU"));
        QCOMPARE(read->getLabel(), QStringLiteral("Left boot"));
        QCOMPARE(read->getDecaNID(), 0x8000000000000001ULL);
        QCOMPARE(read->getDecaEUI(), 77ULL);
        QCOMPARE(read->getDevicePosition(), quint8(PebbloDevice::HUMAN_POS_LEFT_FOOT));
        QCOMPARE(read->getLocation(), QVector3D(1.5f, -2.25f, 3.0f));
        QCOMPARE(read->getLocalChangeTime(), device.getLocalChangeTime());
        // The device was running at 3700 when saved. Getting the not-connected state and 4000 back
        // shows that the live values were left out of the file.
        QCOMPARE(read->getState(), int(PebbloDevice::STATE_NOT_CONNECTED));
        QCOMPARE(read->getBatteryVoltage(), quint16(4000));
        QVERIFY(!read->isOnline());
        delete read;

        // The kits embed the same bytes through the stream operators.
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // Writer and reader both prepare the stream before the first value, so that the two
            // sides agree on its settings.
            Storable::prepareStream(out);
            out << device;
        }
        QFile file(device.getAbsoluteFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte equality ties the two ways of writing together: a field added to the file but not
        // to the operator, or the reverse, fails here.
        QCOMPARE(bytes, file.readAll());
        QDataStream in(bytes);
        Storable::prepareStream(in);
        // The operator fills in the pointer with a new record, which the test then owns.
        PebbloDevice *copy = nullptr;
        in >> copy;
        QVERIFY(copy);
        QCOMPARE(copy->getLabel(), QStringLiteral("Left boot"));
        delete copy;
    }

    // Files of every older version are read field by field, later fields
    // keeping their defaults. The fixtures come from a writer of the layout
    // kept beside this test, not from the record's own writer.
    void olderVersions_data()
    {
        QTest::addColumn<qint64>("version");
        // The rows come from the fixture's own list, so a version added there is tested without a
        // change here.
        for (qint64 version : RecordFixture::versions())
            QTest::addRow("%lld", version) << version;
    }

    void olderVersions()
    {
        QFETCH(qint64, version);
        const RecordFixture fixture = RecordFixture::sample();
        // The fixture's own name is needed because a record stored under another device's name is
        // refused, as damagedFilesAreRefused checks.
        const QString path = devicesFolder() + fixture.fileName();
        QVERIFY(fixture.write(path, version));

        PebbloDevice *read = readFile(path);
        QVERIFY(read);
        // Expectations depend on the version: fields an older layout lacks are compared with what
        // asReadFrom gives for them, not with the sample.
        const RecordFixture expected = fixture.asReadFrom(version);
        QCOMPARE(read->getSerial(), expected.serial);
        QCOMPARE(read->getBtAddress(), expected.btAddress);
        QCOMPARE(read->getUsbPort(), expected.usbPort);
        QCOMPARE(read->getFirmware(), expected.firmware);
        QCOMPARE(read->getLabel(), expected.label);
        QCOMPARE(read->getReservedText1(), expected.reserved1);
        QCOMPARE(read->getReservedText2(), expected.reserved2);
        QCOMPARE(read->getDecaNID(), expected.decaNID);
        QCOMPARE(read->getDecaEUI(), expected.decaEUI);
        QCOMPARE(read->getDevicePosition(), expected.devicePosition);
        QCOMPARE(read->getLocation(), expected.location);
        QCOMPARE(read->getDecaRole(), expected.decaRole);
        // An invalid expected time means there is no fixed value to compare with.
        if (expected.changeTime.isValid())
            QCOMPARE(read->getLocalChangeTime(), expected.changeTime);
        delete read;
    }

    void damagedFilesAreRefused()
    {
        const RecordFixture fixture = RecordFixture::sample();
        const QString path = devicesFolder() + fixture.fileName();
        QVERIFY(fixture.write(path, 20190107));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        // Cut short anywhere: no record.
        for (int size = 0; size < whole.size(); size += 5) {
            // Lengths run 0, 5, 10 and so on, stopping below the full size, so the intact file is
            // not among them. Closing writes out the buffered bytes before readFile opens the same
            // path.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(whole.left(size));
            file.close();
            QVERIFY2(!readFile(path), qPrintable(QString::number(size)));
        }
        // A version from the future.
        QVERIFY(fixture.write(path, 20991231));
        QVERIFY(!readFile(path));
        // A record under another device's name.
        QVERIFY(fixture.write(devicesFolder() + QStringLiteral("ffff_x.kqd"), 20190107));
        // The version is the one used for the cut file above; the refusal has to come from the
        // name not matching the content.
        QVERIFY(!readFile(devicesFolder() + QStringLiteral("ffff_x.kqd")));
    }

    void knownBluetoothAddressIsAnnounced_data()
    {
        QTest::addColumn<QString>("address");
        // Zero in this column means that no announcement is expected.
        QTest::addColumn<quint64>("announced");
        QTest::newRow("plain") << "1a2b3c4d5e6f" << quint64(0x1a2b3c4d5e6fULL);
        QTest::newRow("with colons") << "1a:2b:3c:4d:5e:6f" << quint64(0x1a2b3c4d5e6fULL);
        QTest::newRow("default") << "-" << quint64(0);
        QTest::newRow("not hexadecimal") << "zz" << quint64(0);
        QTest::newRow("empty") << "" << quint64(0);
    }

    void knownBluetoothAddressIsAnnounced()
    {
        QFETCH(QString, address);
        QFETCH(quint64, announced);
        // The constructor saves the record, so the file is there for readFile straight away.
        PebbloDevice device(0x42, address);
        QList<QPair<quint64, quint64>> addresses;
        PebbloDevice *read = readFile(device.getAbsoluteFileName(), &addresses);
        QVERIFY(read);
        delete read;
        // A dash, an empty text or one that is not hexadecimal must give no signal at all, rather
        // than a signal with address 0.
        if (announced == 0) {
            QVERIFY(addresses.isEmpty());
        } else {
            QCOMPARE(addresses.size(), 1);
            QCOMPARE(addresses.first().first, announced);
            QCOMPARE(addresses.first().second, quint64(0x42));
        }
    }

    void newAddressIsSavedBeforeTheOldFileGoes()
    {
        PebbloDevice device(0xab, QString());
        const QString oldPath = devicesFolder() + QStringLiteral("ab_.kqd");
        QVERIFY(QFile::exists(oldPath));

        // The new file cannot be written (its name is taken by a folder): the
        // old file must survive.
        QVERIFY(QDir().mkpath(devicesFolder() + QStringLiteral("ab_c0ffee.kqd")));
        device.setBtAddress(QStringLiteral("c0ffee"));
        QVERIFY(QFile::exists(oldPath));
        QVERIFY(QDir(devicesFolder() + QStringLiteral("ab_c0ffee.kqd")).removeRecursively());

        // The file on disk is still ab_.kqd, although a change to c0ffee was tried in between. The
        // record has to remove the file it last wrote, not one named after the address it was last
        // given.
        device.setBtAddress(QStringLiteral("beef"));
        QVERIFY(QFile::exists(devicesFolder() + QStringLiteral("ab_beef.kqd")));
        QVERIFY(!QFile::exists(oldPath));
        QCOMPARE(QDir(devicesFolder()).entryList(QDir::Files), QStringList{QStringLiteral("ab_beef.kqd")});

        // A new serial moves the file in the same way, from ab_beef.kqd to cd_beef.kqd.
        device.setSerial(0xcd);
        QCOMPARE(QDir(devicesFolder()).entryList(QDir::Files), QStringList{QStringLiteral("cd_beef.kqd")});
    }

    void stateAndOnline()
    {
        PebbloDevice device(0x77, QStringLiteral("-"));
        QSignalSpy states(&device, &PebbloDevice::newDeviceState);
        QSignalSpy idle(&device, &PebbloDevice::deviceIdle);
        QSignalSpy running(&device, &PebbloDevice::deviceRunning);
        QSignalSpy connected(&device, &PebbloDevice::connected);
        QSignalSpy disconnected(&device, &PebbloDevice::disconnected);

        device.setState(PebbloDevice::STATE_IDLE);
        device.setState(PebbloDevice::STATE_IDLE);
        // Setting the same state twice announces it once.
        QCOMPARE(states.count(), 1);
        QCOMPARE(idle.count(), 1);
        device.setState(PebbloDevice::STATE_RUNNING);
        QCOMPARE(running.count(), 1);

        device.setOnline(true);
        device.setOnline(true);
        QCOMPARE(connected.count(), 1);
        // Every change announced while going offline already shows the device as not connected.
        QList<int> statesSeen;
        connect(&device, &Storable::volatileChanged, this, [&device, &statesSeen] {
            // Changes sent while the device still counts as online are ignored; a listener must
            // not find it offline with its old running state.
            if (!device.isOnline())
                statesSeen << device.getState();
        });
        device.setOnline(false);
        // With nothing recorded, the loop below would pass without checking anything.
        QVERIFY(!statesSeen.isEmpty());
        for (int seen : qAsConst(statesSeen))
            QCOMPARE(seen, int(PebbloDevice::STATE_NOT_CONNECTED));
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(device.getState(), int(PebbloDevice::STATE_NOT_CONNECTED));
        // Idle, running and not connected make three; the repeated idle and going online add none.
        QCOMPARE(states.count(), 3);
        QCOMPARE(states.last().first().value<PebbloDevice::DeviceState>(), PebbloDevice::STATE_NOT_CONNECTED);
        QCOMPARE(idle.count(), 1);
    }

    void memoryLevel_data()
    {
        QTest::addColumn<quint32>("lun");
        QTest::addColumn<quint32>("block");
        QTest::addColumn<quint32>("page");
        QTest::newRow("start") << 0u << 0u << 0u;
        QTest::newRow("end of first LUN") << 0u << 4095u << 63u;
        QTest::newRow("middle") << 1u << 17u << 5u;
        QTest::newRow("end of flash") << 1u << 4095u << 63u;
    }

    void memoryLevel()
    {
        QFETCH(quint32, lun);
        QFETCH(quint32, block);
        QFETCH(quint32, page);
        PebbloDevice device;
        // The page sits in the low byte, the block from bit 8 and the LUN from bit 24: LUN 1,
        // block 17, page 5 is 0x01001105.
        device.setMemoryLevelFromAddress(lun << 24 | block << 8 | page);
        // Share of the 2 x 4096 x 64 pages used, in whole percent.
        const int pagesUsed = int(lun * 4096 * 64 + block * 64 + page);
        // Integer division rounds down. The middle row is page 263237 of 524288, which gives 50;
        // the end of the first LUN gives 49 and the last page of the flash 99, not 100.
        QCOMPARE(int(device.getMemoryLevel()), pagesUsed * 100 / (2 * 4096 * 64));
    }

    void featuresSetTheRoleOnlyInFeldo_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<quint64>("features");
        QTest::addColumn<int>("role");
        const quint64 bit27 = quint64(1) << 27;
        const quint64 bit28 = quint64(1) << 28;
        // When both bits are set, bit 28 decides and the role is time master, not anchor.
        QTest::newRow("feldo both") << 2 << (bit27 | bit28) << int(PebbloDevice::ROLE_TIMEMASTER);
        QTest::newRow("feldo 28") << 2 << bit28 << int(PebbloDevice::ROLE_TIMEMASTER);
        QTest::newRow("feldo 27") << 2 << bit27 << int(PebbloDevice::ROLE_ANCHOR);
        QTest::newRow("feldo none") << 2 << quint64(1) << int(PebbloDevice::ROLE_TAG);
        // The same bits under edition index 1 must leave the role at tag.
        QTest::newRow("velor both") << 1 << (bit27 | bit28) << int(PebbloDevice::ROLE_TAG);
    }

    void featuresSetTheRoleOnlyInFeldo()
    {
        QFETCH(int, edition);
        QFETCH(quint64, features);
        QFETCH(int, role);
        Edition::setCurrent(Edition::fromIndex(edition));
        PebbloDevice device;
        QSignalSpy changed(&device, &Storable::volatileChanged);
        device.setFeatures(features);
        QCOMPARE(int(device.getDecaRole()), role);
        QCOMPARE(device.getFeatures(), features);
        // Features and role may both change in this call, yet listeners get a single notification.
        QCOMPARE(changed.count(), 1);
        // The edition outlives this device, so index 1 is set for the tests that follow.
        Edition::setCurrent(Edition::fromIndex(1));
    }

    void derivedGetters()
    {
        PebbloDevice device;
        device.setChargingCurrent(120);
        // The getter gives 0 while the device is not charging, but the 120 is kept: it shows up
        // below without being set again. The Wi-Fi quality depends on the connection in the same
        // way.
        QCOMPARE(device.getChargingCurrent(), quint8(0));
        device.setCharging(true);
        QCOMPARE(device.getChargingCurrent(), quint8(120));
        device.newWifiLinkQuality(-40);
        QCOMPARE(device.getWifiQuality(), qint8(0));
        device.setWifiConnected(true);
        QCOMPARE(device.getWifiQuality(), qint8(-40));

        device.setDecaEUI(0x1234);
        QCOMPARE(int(device.getDecaAddress()), 0x34); // tag: low byte
        device.setFeatures(quint64(1) << 19);
        PebbloDevice *copy = device.clone();
        QCOMPARE(copy->getFeatures(), quint64(0));
        QCOMPARE(copy->getDecaEUI(), quint64(0x1234));
        // This check gives the next one its meaning: as the copy is charging, a current of 0 can
        // come just from the value not being copied.
        QVERIFY(copy->isCharging());
        QCOMPARE(copy->getChargingCurrent(), quint8(0)); // not copied
        delete copy;
    }
};

KORVAN_TEST_MAIN(TestPebbloDevice)
#include "tst_pebblodevice.moc"
