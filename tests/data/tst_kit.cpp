// Kits: the stored record with its version gates, attributes and states,
// processing versions, and the soldier kit's person values and lifecycle.
#include "edition.h"
#include "editions.h"
#include "filefixture.h"
#include "helper.h"
#include "korvanhelper.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "velorkit.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The session path is joined without a separator, so it has to end in a slash. The result ends in
// one too, and callers append a bare file name.
QString kitsFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Kits/");
}

// Test-only writer: a kit record as a program of the given format version wrote it.
QByteArray kitRecord(qint64 version, quint64 id, const QVariantMap &attributes,
                     const QMap<quint16, double> &versions, const QDateTime &changed)
{
    // Fields go out in the fixed order version, id, attributes, then the two gated ones. The id is
    // cast to a signed 64-bit number, which keeps its bits even when the top one is set.
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // The stream version fixes how Qt encodes the map and the date, so the bytes don't change with
    // the Qt the tests are built against.
    s.setVersion(QDataStream::Qt_5_13);
    s << version << qint64(id) << attributes;
    // The gates are strict: a record of 20180225 ends after its attributes, while one of 20180226
    // goes on with the processing versions.
    if (version > 20180225)
        s << versions;
    // In the same way 20190106 still lacks the change time and 20190107 is the first version to
    // carry it.
    if (version > 20190106)
        s << changed;
    return bytes;
}

// Attributes are nested one level down under "KitsMap". Their keys are the attribute numbers
// written as text, such as "1" for the kit name and "2" for the hip serial.
QVariantMap kitMap(const QVariantMap &attributes)
{
    return {{QStringLiteral("KitsMap"), attributes}};
}

// Reads the file through a prototype, as the folder scan does; null when refused.
VelorKit *readKitFile(const QString &path)
{
    // The probe only does the reading. The kit that was read arrives as a separate object through
    // the signal, and the caller owns it.
    VelorKit probe(0);
    Kit *loaded = nullptr;
    // The lambda runs directly inside the emit, so the pointer is already set when loadFromFile
    // returns.
    QObject::connect(&probe, &Kit::loadedKitFromDisk, [&loaded](Kit *kit) { loaded = kit; });
    if (!probe.loadFromFile(path, false))
        return nullptr;
    // The cast also gives null when no kit was announced or when it is of another class, so
    // callers check the result before using it.
    return qobject_cast<VelorKit *>(loaded);
}

// The source tells where a value came from: 0 for one the user entered, 1 for one the system
// measured, 2 for a default.
QJsonObject value(int source, int v)
{
    return QJsonObject{{QStringLiteral("source"), source}, {QStringLiteral("value"), v}};
}

// Counts the records it makes: one for each write of the kit's file.
class RecordCountingKit : public VelorKit
{
public:
    using VelorKit::VelorKit;
    void writeToStream(QDataStream &stream) override
    {
        ++records;
        VelorKit::writeToStream(stream);
    }
    int records = 0;
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Editions have to be registered before one can be looked up by index and made current.
        // Both settings then hold for the whole test class.
        registerEditions();
        Edition::setCurrent(Edition::fromIndex(1));
    }
    // Runs after each test and after each data row, so a file saved by one row can't satisfy or
    // spoil a file check in the next.
    void cleanup() { QDir(kitsFolder()).removeRecursively(); }

    // The rows sit on both sides of each gate, so an off-by-one in a version comparison fails
    // exactly one of them.
    void versionGates_data()
    {
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("hasVersions");
        QTest::addColumn<bool>("hasChangeTime");
        QTest::newRow("20180225 before processing versions") << qint64(20180225) << false << false;
        QTest::newRow("20180226 with processing versions") << qint64(20180226) << true << false;
        QTest::newRow("20190106 still without change time") << qint64(20190106) << true << false;
        QTest::newRow("20190107 everything") << qint64(20190107) << true << true;
    }
    void versionGates()
    {
        QFETCH(qint64, version);
        QFETCH(bool, hasVersions);
        QFETCH(bool, hasChangeTime);
        // The id and the file name must agree, 0x5a17 with 5a17.kqk, because a file whose name
        // doesn't match its id is refused.
        const quint64 id = 0x5a17;
        // A fixed moment in the past can't be mistaken for a time stamped while loading.
        const QDateTime changed(QDate(2019, 1, 5), QTime(12, 30, 0));
        const QMap<quint16, double> versions{{1536, 1.013}, {2048, 0.5}};
        const QString path = kitsFolder() + QStringLiteral("5a17.kqk");
        QVERIFY(writeFile(path, kitRecord(version, id,
                                          kitMap({{QStringLiteral("1"), QStringLiteral("Alpha")},
                                                  {QStringLiteral("2"), QStringLiteral("a1")}}),
                                          versions, changed)));

        std::unique_ptr<VelorKit> kit(readKitFile(path));
        QVERIFY(kit);
        QCOMPARE(kit->getId(), id);
        QCOMPARE(kit->getKitName(), QStringLiteral("Alpha"));
        // Serials are stored as hexadecimal text: "a1" reads as 161.
        QCOMPARE(kit->getHipSerial(), quint64(0xa1));
        QCOMPARE(kit->hasProcessorVersion(1536), hasVersions);
        // A processor without a recorded version reports 0.0 instead of failing.
        QCOMPARE(kit->getProcessorVersion(2048), hasVersions ? 0.5 : 0.0);
        QCOMPARE(kit->getLocalChangeTime(), hasChangeTime ? changed : QDateTime());
        // Without a recorded version the VELOR processing is due again; processor 2048 has version 0.
        QCOMPARE(kit->needsReprocessing(1536), !hasVersions);
        QVERIFY(!kit->needsReprocessing(2048));

        // Saving always writes the current format.
        QVERIFY(kit->saveToDisk());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The version is the first field, a plain 64-bit integer, so it can be read here without
        // setting a stream version.
        QDataStream s(&file);
        qint64 written = 0;
        s >> written;
        QCOMPARE(written, qint64(20190107));
    }

    // A kit's results are due again while their version is older than the one its processing stage
    // registered, for any stage: the versions are the registrations', none is kept beside them.
    void processingVersionsAreTheRegisteredOnes()
    {
        // The registration made below is seen through static calls and isn't undone by cleanup, so
        // the id must not be one that another test relies on.
        const quint16 stage = 0x7ff1; // no stage of the program has this id
        QCOMPARE(Kit::currentProcessorVersion(stage), 0.0);
        ProcessorController::setProcessorTraits(stage, {2.5, true});
        QCOMPARE(Kit::currentProcessorVersion(stage), 2.5);
        VelorKit kit(0x99);
        // The new kit has 0.0 recorded for the stage, which is older than the registered 2.5.
        QVERIFY(kit.needsReprocessing(stage));
        // No version is passed in: the kit records the one registered at this moment, 2.5.
        kit.setProcessorVersion(stage);
        QCOMPARE(kit.getProcessorVersion(stage), 2.5);
        QVERIFY(!kit.needsReprocessing(stage));
        // Raising the registration is enough to make the kit due again, since its recorded 2.5 is
        // now below 2.6. The kit itself isn't touched.
        ProcessorController::setProcessorTraits(stage, {2.6, true});
        QVERIFY(kit.needsReprocessing(stage));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        // A complete record for id 0xabc. The rows cut it short or store it under another name, so
        // each differs from a readable file in one respect.
        const QByteArray good =
            kitRecord(20190107, 0xabc, kitMap({{QStringLiteral("1"), QStringLiteral("K")}}), {{1536, 1.0}},
                      QDateTime::currentDateTime());
        // The change time is written last, so losing 5 bytes cuts into that field while the fields
        // before it stay whole.
        QTest::newRow("truncated") << good.left(good.size() - 5) << QStringLiteral("abc.kqk");
        // The first 8 bytes are the version number, so the id is already missing.
        QTest::newRow("only the version") << good.left(8) << QStringLiteral("abc.kqk");
        QTest::newRow("id does not match the file name") << good << QStringLiteral("abd.kqk");
        QTest::newRow("version from the future")
            << kitRecord(20990101, 0xabc, {}, {}, QDateTime()) << QStringLiteral("abc.kqk");

        QByteArray inflated;
        QDataStream s(&inflated, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_13);
        // A map is stored as a 32-bit count followed by its entries. This one announces 2147483647
        // entries and then ends, so a reader that trusts the count would run far past the data.
        s << qint64(20190107) << qint64(0xabc) << QVariantMap() << quint32(0x7fffffff);
        QTest::newRow("processor version count beyond the file") << inflated << QStringLiteral("abc.kqk");
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        const QString path = kitsFolder() + fileName;
        QVERIFY(writeFile(path, bytes));
        VelorKit probe(0);
        // A refusal has to show in two ways, as a false result and as no signal, so that listeners
        // don't receive a half-read kit.
        QSignalSpy loaded(&probe, &Kit::loadedKitFromDisk);
        QVERIFY(!probe.loadFromFile(path, false));
        QCOMPARE(loaded.count(), 0);
    }

    // Kit files written while belt addresses lost their leading zeros read as the 12-digit address
    // the sensor's set-up takes; any other text is left as written (the set-up then refuses it).
    void beltAddressOfOldFiles_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        // One zero is put in front: 11 digits become 12.
        QTest::newRow("11 digits") << "A1B2C3D4E5F"
                                   << "0A1B2C3D4E5F";
        // Two zeros are added and the letters become upper case, so both repairs show in one row.
        QTest::newRow("lower case, 10 digits") << "22d0e242ca"
                                               << "0022D0E242CA";
        QTest::newRow("12 digits as written") << "0A1B2C3D4E5F"
                                              << "0A1B2C3D4E5F";
        QTest::newRow("no belt") << ""
                                 << "";
        // This text also has 11 characters, but G is no hexadecimal digit, so length alone must
        // not trigger the padding.
        QTest::newRow("not hexadecimal") << "A1B2C3D4E5G"
                                         << "A1B2C3D4E5G";
        // Thirteen digits are valid hexadecimal but too long. Nothing is cut off, not even the
        // trailing 0.
        QTest::newRow("13 digits") << "1A1B2C3D4E5F0"
                                   << "1A1B2C3D4E5F0";
    }
    void beltAddressOfOldFiles()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        const QString path = kitsFolder() + QStringLiteral("b17.kqk");
        QVERIFY(writeFile(path, kitRecord(20190107, 0xb17,
                                          kitMap({{QStringLiteral("1"), QStringLiteral("Echo")},
                                                  {QStringLiteral("4"), stored},
                                                  {QStringLiteral("6"), QStringLiteral("t3")}}),
                                          {}, QDateTime::currentDateTime())));
        // The bytes are taken before the first read, so that a silent rewrite during loading would
        // show up in the comparison below.
        const QByteArray before = fileBytes(path);
        std::unique_ptr<VelorKit> kit(readKitFile(path));
        QVERIFY(kit);
        QCOMPARE(kit->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString(), read);
        // Reading alone writes nothing; the next save stores the address as read.
        QCOMPARE(fileBytes(path), before);
        kit->setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Foxtrot"));
        QVERIFY(kit->saveToDisk());
        // The second read starts from the repaired address and must leave it unchanged, so the
        // conversion can be applied repeatedly.
        std::unique_ptr<VelorKit> again(readKitFile(path));
        QVERIFY(again);
        QCOMPARE(again->getKitAttribute(VelorKit::ATTR_HR_ADDRESS).toString(), read);
    }

    void writeAndReadBack()
    {
        // The top bit is set, so the id is negative as the signed number in the file. The name and
        // getId must still show it unsigned.
        const quint64 id = 0x8000000000000001ULL;
        VelorKit kit(id);
        QCOMPARE(kit.generateFileName(), QStringLiteral("8000000000000001"));
        // Nothing in this test calls saveToDisk. The QML setters and setProcessorVersion write the
        // file themselves, which is why the version set last can be read back below.
        kit.setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("Bravo"));
        kit.setKitAttributeQML(VelorKit::ATTR_AGE, QStringLiteral("31"));
        kit.setProcessorVersion(1536);
        const QString path = kitsFolder() + QStringLiteral("8000000000000001.kqk");
        QVERIFY(QFile::exists(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(16);
        // Numbers are stored with the high byte first. 0x0134139b is 20190107, the current format
        // version, and the next 8 bytes are the id.
        QCOMPARE(head.toHex(), QByteArray("000000000134139b8000000000000001"));
        file.close();

        std::unique_ptr<VelorKit> back(readKitFile(path));
        QVERIFY(back);
        QCOMPARE(back->getId(), id);
        QCOMPARE(back->getKitName(), QStringLiteral("Bravo"));
        QCOMPARE(back->getKitAttribute(VelorKit::ATTR_AGE).toString(), QStringLiteral("31"));
        QCOMPARE(back->getProcessorVersion(1536), 1.013);
        QVERIFY(!back->needsReprocessing(1536));
        // The comparison is in whole seconds, so a difference in fractions of a second doesn't
        // matter.
        QCOMPARE(back->getLocalChangeTime().toSecsSinceEpoch(), kit.getLocalChangeTime().toSecsSinceEpoch());
        QVERIFY(!back->isSelected());
    }

    void attributesAndState()
    {
        VelorKit kit(0x77);
        const QString path = kitsFolder() + QStringLiteral("77.kqk");
        // This signal stands for changes to stored data. Selection, tested at the end, is
        // announced by volatileChanged instead.
        QSignalSpy persistent(&kit, &Storable::persistentChanged);
        QSignalSpy state(&kit, &Kit::kitStateChanged);

        // Never set: empty text, integer 0, state CONFIGURED.
        QCOMPARE(kit.getKitAttribute(VelorKit::ATTR_WEIGHT), QVariant(QString()));
        QCOMPARE(kit.getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(), 0);

        kit.setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("C"));
        QCOMPARE(persistent.count(), 1);
        QVERIFY(QFile::exists(path));
        // With the file gone, its presence after the next call tells whether that call saved.
        QVERIFY(QFile::remove(path));
        // The same value again: no signal, no save.
        kit.setKitAttributeQML(VelorKit::ATTR_KIT_NAME, QStringLiteral("C"));
        QCOMPARE(persistent.count(), 1);
        QVERIFY(!QFile::exists(path));

        kit.setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_RUNNING);
        QCOMPARE(state.count(), 1);
        // Removing the file also proves that setKitState had written it, because remove fails when
        // there is nothing to delete.
        QVERIFY(QFile::remove(path));
        // The stored state again still saves at once and announces it.
        kit.setKitState(VelorKit::ATTR_KIT_STATE, VelorKit::STATE_RUNNING);
        QCOMPARE(state.count(), 2);
        QCOMPARE(state.last().at(0).toInt(), int(VelorKit::STATE_RUNNING));
        QVERIFY(QFile::exists(path));
        QCOMPARE(kit.getKitAttribute(VelorKit::ATTR_KIT_STATE), QVariant(int(VelorKit::STATE_RUNNING)));

        // Created only now, so it counts the selection and none of the changes before it.
        QSignalSpy shown(&kit, &Storable::volatileChanged);
        kit.setSelected(true);
        QVERIFY(kit.isSelected());
        QCOMPARE(shown.count(), 1);
    }

    // A state change writes the kit once, with the new state in it, whether or not it changed.
    void stateChangeWritesOneRecord()
    {
        // Counting records catches a second write that looking at the finished file would miss,
        // since both writes would leave the same content.
        RecordCountingKit kit(0x78);
        const QString path = kitsFolder() + QStringLiteral("78.kqk");
        QSignalSpy persistent(&kit, &Storable::persistentChanged);
        // Running is set twice and then stopped, from a kit that starts as configured: three calls
        // but two real changes.
        for (int state :
             {int(VelorKit::STATE_RUNNING), int(VelorKit::STATE_RUNNING), int(VelorKit::STATE_STOPPED)}) {
            const int before = kit.records;
            kit.setKitState(VelorKit::ATTR_KIT_STATE, state);
            QCOMPARE(kit.records - before, 1);
            // The file is read through a kit of another class, so the reading doesn't disturb the
            // count of records.
            std::unique_ptr<VelorKit> back(readKitFile(path));
            QVERIFY(back);
            QCOMPARE(back->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(), state);
        }
        // Listeners (the measurement holding the kit) still hear of each real change.
        QCOMPARE(persistent.count(), 2);
    }

    void personValues_data()
    {
        QTest::addColumn<QVariantMap>("attributes");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QJsonObject>("expected");
        using V = VelorKit;
        // Builds one entry of the attribute map, with the attribute number turned into the text
        // key the kit looks up.
        auto a = [](int attribute, const QVariant &v) { return qMakePair(QString::number(attribute), v); };
        auto map = [](std::initializer_list<QPair<QString, QVariant>> l) {
            QVariantMap m;
            for (const auto &p : l)
                m.insert(p.first, p.second);
            return m;
        };
        // Age accepts 0 and even negative numbers as entered. Only text that isn't a number falls
        // back to the default of 20.
        QTest::newRow("age 0 is a user value") << map({a(V::ATTR_AGE, "0")}) << "age" << value(0, 0);
        QTest::newRow("age abc is the default") << map({a(V::ATTR_AGE, "abc")}) << "age" << value(2, 20);
        QTest::newRow("age negative is a user value") << map({a(V::ATTR_AGE, "-3")}) << "age" << value(0, -3);
        // Unlike age, a height of 0 counts as not entered and gives the default of 170.
        QTest::newRow("height 0 is the default")
            << map({a(V::ATTR_HEIGHT, "0")}) << "height" << value(2, 170);
        QTest::newRow("height 182") << map({a(V::ATTR_HEIGHT, "182")}) << "height" << value(0, 182);
        QTest::newRow("weight absent") << QVariantMap() << "weight" << value(2, 75);
        QTest::newRow("weight 80") << map({a(V::ATTR_WEIGHT, "80")}) << "weight" << value(0, 80);
        // The predicted maximum is 220 minus the age, here 220 - 30 = 190. Without an age the
        // default of 20 is used, which gives 200 in the next row.
        QTest::newRow("max hr default from age 30")
            << map({a(V::ATTR_AGE, "30")}) << "maxhr" << value(2, 190);
        QTest::newRow("max hr default without age") << QVariantMap() << "maxhr" << value(2, 200);
        // At age 40 the prediction is 220 - 40 = 180. A measured 185 lies above it and is taken as
        // a system value.
        QTest::newRow("system max above prediction")
            << map({a(V::ATTR_AGE, "40"), a(V::ATTR_MAX_HEART_RATE_SYSTEM, 185.0)}) << "maxhr"
            << value(1, 185);
        // A measured 175 stays below the predicted 180, so the prediction is returned and marked
        // as a default.
        QTest::newRow("system max below prediction")
            << map({a(V::ATTR_AGE, "40"), a(V::ATTR_MAX_HEART_RATE_SYSTEM, 175.0)}) << "maxhr"
            << value(2, 180);
        QTest::newRow("user max wins") << map({a(V::ATTR_AGE, "40"), a(V::ATTR_MAX_HEART_RATE_SYSTEM, 185.0),
                                               a(V::ATTR_MAX_HEART_RATE_USER, "195")})
                                       << "maxhr" << value(0, 195);
        // An empty user entry counts as none, so the measured 52 comes next in line. With neither,
        // the result is 57.
        QTest::newRow("resting: empty user, system 52")
            << map({a(V::ATTR_RESTING_HR_USER, ""), a(V::ATTR_RESTING_HR_SYSTEM, 52.0)}) << "resting"
            << value(1, 52);
        QTest::newRow("resting: both absent") << QVariantMap() << "resting" << value(2, 57);
        QTest::newRow("resting: user wins")
            << map({a(V::ATTR_RESTING_HR_USER, "49"), a(V::ATTR_RESTING_HR_SYSTEM, 52.0)}) << "resting"
            << value(0, 49);
        QTest::newRow("resting: system 0 is none")
            << map({a(V::ATTR_RESTING_HR_SYSTEM, 0)}) << "resting" << value(2, 57);
    }
    void personValues()
    {
        QFETCH(QVariantMap, attributes);
        QFETCH(QString, getter);
        QFETCH(QJsonObject, expected);
        VelorKit kit(1);
        // Replaces the whole attribute map in one step, without going through the setters for
        // single attributes.
        kit.setAttribute(QStringLiteral("KitsMap"), attributes);
        QJsonObject actual;
        if (getter == QLatin1String("age"))
            actual = kit.getAgeValue();
        else if (getter == QLatin1String("height"))
            actual = kit.getHeightValue();
        else if (getter == QLatin1String("weight"))
            actual = kit.getWeightValue();
        else if (getter == QLatin1String("resting"))
            actual = kit.getRestingHrValue();
        else
            actual = kit.getMaxHrValue();
        QCOMPARE(actual, expected);
    }

    void lifecycleOrder_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("reference");
        QTest::addColumn<bool>("atLeast");
        QTest::newRow("uploading is below uploaded")
            << int(VelorKit::STATE_UPLOADING) << int(VelorKit::STATE_UPLOADED) << false;
        QTest::newRow("processing is above uploaded")
            << int(VelorKit::STATE_PROCESSING) << int(VelorKit::STATE_UPLOADED) << true;
        QTest::newRow("stopped reaches stopped")
            << int(VelorKit::STATE_STOPPED) << int(VelorKit::STATE_STOPPED) << true;
        // State 9 isn't part of the lifecycle. It ranks below even the first state, although as a
        // number it is larger.
        QTest::newRow("unknown state ranks lowest") << 9 << int(VelorKit::STATE_CONFIGURED) << false;
        // The order of the lifecycle differs from the numbers of the states here, so comparing the
        // raw values would give the wrong answer.
        QTest::newRow("uploaded is above uploading (numerically below)")
            << int(VelorKit::STATE_UPLOADED) << int(VelorKit::STATE_UPLOADING) << true;
    }
    void lifecycleOrder()
    {
        QFETCH(int, state);
        QFETCH(int, reference);
        QFETCH(bool, atLeast);
        VelorKit kit(1);
        QCOMPARE(kit.isStateAtLeast(state, reference), atLeast);
        // The base compares numbers.
        Kit plain(1);
        // The base class knows no lifecycle. For state 9 against configured it says true, where
        // the soldier kit says false.
        QCOMPARE(plain.isStateAtLeast(state, reference), state >= reference);
    }

    void devicesAndClone()
    {
        VelorKit kit(0x42);
        kit.setAttribute(QStringLiteral("KitsMap"),
                         QVariantMap{{QStringLiteral("1"), QStringLiteral("Delta")},
                                     {QStringLiteral("2"), QStringLiteral("1f")},
                                     {QStringLiteral("3"), QStringLiteral("zz")},
                                     {QStringLiteral("0"), int(VelorKit::STATE_STOPPED)},
                                     {QStringLiteral("9"), QStringLiteral("25")}});
        // The version is recorded here, and the kit selected further down, so that their absence
        // from the copy means something.
        kit.setProcessorVersion(1536);
        // A backpack serial that is not hexadecimal counts as no sensor.
        QCOMPARE(kit.deviceSerials(), QList<quint64>{0x1f});
        kit.setKitAttributeQML(VelorKit::ATTR_BACKPACK_SERIAL, QStringLiteral("2e"));
        // The hip sensor comes before the backpack sensor in the list.
        QCOMPARE(kit.deviceSerials(), (QList<quint64>{0x1f, 0x2e}));
        kit.setKitAttributeQML(VelorKit::ATTR_HIP_SERIAL, QStringLiteral("0"));
        // A serial of 0 counts as no sensor, just like text that isn't hexadecimal.
        QCOMPARE(kit.deviceSerials(), QList<quint64>{0x2e});

        kit.setSelected(true);
        // The caller owns the copy. The base class can't make one and returns null, as the last
        // check shows.
        std::unique_ptr<VelorKit> copy(kit.clone());
        QCOMPARE(copy->getId(), kit.getId());
        QCOMPARE(copy->getKitName(), QStringLiteral("Delta"));
        QCOMPARE(copy->deviceSerials(), kit.deviceSerials());
        QCOMPARE(copy->getAgeValue(), kit.getAgeValue());
        QCOMPARE(copy->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt(), int(VelorKit::STATE_STOPPED));
        // A copy has never been processed and is not selected.
        QVERIFY(!copy->hasProcessorVersion(1536));
        QVERIFY(copy->needsReprocessing(1536));
        QVERIFY(!copy->isSelected());
        QCOMPARE(Kit(1).clone(), static_cast<Kit *>(nullptr));
    }

    void ownFolder()
    {
        VelorKit kit(0x99);
        // Both paths are cleaned first, so that a doubled or differently placed separator doesn't
        // decide the comparison.
        QCOMPARE(QDir::cleanPath(kit.getAbsoluteFileName()), QDir::cleanPath(kitsFolder() + "99.kqk"));
        const QString own = TestEnvironment::current()->sessionPath() + QStringLiteral("Data/abc");
        kit.setFolderOverride(true);
        kit.setFolderPath(own);
        // Nothing in the test makes the folder, so saving has to create it.
        QVERIFY(kit.saveToDisk());
        QVERIFY(QFile::exists(own + QStringLiteral("/99.kqk")));
        QVERIFY(!QFile::exists(kitsFolder() + QStringLiteral("99.kqk")));
        // cleanup removes just the kits folder, so this one has to be deleted here.
        QDir(own).removeRecursively();
    }

    void editionClasses()
    {
        // The edition decides the class behind the base pointer, and the caller owns the new kit.
        std::unique_ptr<Kit> velor(Kit::createForEdition(Edition::fromIndex(Edition::Velor), 5));
        QVERIFY(qobject_cast<VelorKit *>(velor.get()));
        QCOMPARE(velor->getId(), quint64(5));
        QCOMPARE(velor->extension(), QStringLiteral("kqk"));
        // An edition without a kit class yields null, so callers must check the result.
        // hasKitClass answers the same question without making a kit.
        QVERIFY(!Kit::createForEdition(Edition::fromIndex(Edition::ZProbe)));
        QVERIFY(!Kit::hasKitClass(Edition::fromIndex(Edition::Pulsik)));
    }

    void keptAliveWhileUsed()
    {
        // QPointer turns null by itself when the kit is deleted, which makes the deletion visible
        // without touching freed memory.
        QPointer<Kit> kit = new VelorKit(3);
        {
            // The use lasts until the end of this block, so the braces are part of the test.
            KitUse use(kit);
            kit->disposeWhenUnused();
            // Deferred deletions wait for the event loop, which isn't running here. Sending them
            // by hand makes the check below mean that the use held the kit back, not that its
            // deletion was still queued.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(kit);
        }
        // The end of the use lets the pending request go ahead, and the deletion again needs this
        // push to take place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!kit);
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
KORVAN_TEST_MAIN(TestKit)
#include "tst_kit.moc"
