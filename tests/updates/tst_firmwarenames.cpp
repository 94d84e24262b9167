// Which firmware image names and manual image files are accepted.

#include "devicemanager.h"
#include "devicesmodel.h"
#include "firmwareimagename.h"
#include "firmwareupdater.h"
#include "korvanhelper.h"
#include "measurementcontroller.h"
#include "testenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestFirmwareNames : public QObject
{
    Q_OBJECT

private slots:
    // Revision 0 stands for a name that is not accepted. Most rows change one thing about a good
    // name: the variant, the number of digits, the ending, a folder in front or the prefix.
    void imageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("revision");
        QTest::newRow("ours") << "PebbloFirmware_201231235959V8RU.bin" << quint64(201231235959ULL);
        // Twelve digits with leading zeros read as the number 101000000, so make() has to pad it
        // back to twelve for the way back to hold.
        QTest::newRow("leading zeros") << "PebbloFirmware_000101000000V8RU.bin" << quint64(101000000ULL);
        QTest::newRow("other variant") << "PebbloFirmware_201231235959D8RU.bin" << quint64(0);
        QTest::newRow("eleven digits") << "PebbloFirmware_20123123595V8RU.bin" << quint64(0);
        QTest::newRow("thirteen digits") << "PebbloFirmware_2012312359590V8RU.bin" << quint64(0);
        QTest::newRow("further suffix") << "PebbloFirmware_201231235959V8RU.bin.gz" << quint64(0);
        QTest::newRow("path") << "../PebbloFirmware_201231235959V8RU.bin" << quint64(0);
        QTest::newRow("dash from an empty index") << "-" << quint64(0);
        QTest::newRow("other prefix") << "Firmware_201231235959V8RU.bin" << quint64(0);
    }
    void imageNames()
    {
        QFETCH(QString, name);
        QFETCH(quint64, revision);
        QCOMPARE(FirmwareImageName::revisionOf(name, QStringLiteral("V8RU")), revision);
        // Only accepted names can be rebuilt; this shows that revisionOf() and make() agree on the
        // format.
        if (revision != 0)
            QCOMPARE(FirmwareImageName::make(revision, QStringLiteral("V8RU")), name);
    }

    // The text a device reports is the twelve digits followed directly by the variant. One wrong
    // character among the digits gives revision 0, and a variant without digits in front gives an
    // empty string.
    void deviceFirmwareText()
    {
        QCOMPARE(FirmwareImageName::deviceRevision(QStringLiteral("190611120000V8RU")),
                 quint64(190611120000ULL));
        QCOMPARE(FirmwareImageName::deviceVariant(QStringLiteral("190611120000V8RU")),
                 QStringLiteral("V8RU"));
        QCOMPARE(FirmwareImageName::deviceRevision(QStringLiteral("1906x1120000V8RU")), quint64(0));
        QCOMPARE(FirmwareImageName::deviceRevision(QString()), quint64(0));
        QCOMPARE(FirmwareImageName::deviceVariant(QStringLiteral("V8RU")), QString());
    }

    // A negative size means that the file is not created at all, while 0 creates an empty one.
    void manualFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // The revision the devices come back with, where the name tells it (0: it does not).
        QTest::addColumn<quint64>("revision");
        QTest::newRow("image of our variant")
            << "PebbloFirmware_201231235959V8RU.bin" << 1000 << true << quint64(201231235959);
        // Any existing image file will do: an expert may flash another variant or a build of their own.
        QTest::newRow("other variant") << "PebbloFirmware_201231235959D8RU.bin" << 1000 << true << quint64(0);
        QTest::newRow("own build") << "sensor_test_build.bin" << 1000 << true << quint64(0);
        QTest::newRow("not a bin file") << "sensor_test_build.hex" << 1000 << false << quint64(0);
        QTest::newRow("bin without a dot") << "sensor_test_buildbin" << 1000 << false << quint64(0);
        QTest::newRow("further dot") << "PebbloFirmware_201231235959V8RU.old.bin" << 1000 << false
                                     << quint64(0);
        QTest::newRow("empty") << "PebbloFirmware_201231235959V8RU.bin" << 0 << false << quint64(0);
        // 600 * 1024 is 614400 bytes, under a name that would otherwise be accepted.
        QTest::newRow("larger than the flash")
            << "PebbloFirmware_201231235959V8RU.bin" << 600 * 1024 << false << quint64(0);
        QTest::newRow("missing") << "PebbloFirmware_201231235959V8RU.bin" << -1 << false << quint64(0);
    }
    void manualFile()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, accepted);
        QFETCH(quint64, revision);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'f'));
        }
        // Each object is handed pointers to those above it, so the order matters: they are
        // destroyed in reverse, the updater first.
        DevicesModel model;
        MeasurementController measurements;
        DeviceManager registry(&measurements, &model, nullptr);
        FirmwareUpdater updater(&registry, &measurements);
        KorvanHelper *helper = KorvanHelper::instance();
        // A known value beforehand shows whether the call touched the setting.
        helper->setSetting(QStringLiteral("LastManualFirmwarePath"), QStringLiteral("unchanged"));
        QCOMPARE(updater.setManualUpdateFile(QUrl::fromLocalFile(path).toString()), accepted);
        // An accepted file stores its folder, not its own path; a refused one must leave the
        // setting alone.
        QCOMPARE(helper->getSetting(QStringLiteral("LastManualFirmwarePath")).toString(),
                 accepted ? QFileInfo(path).absolutePath() : QStringLiteral("unchanged"));
        // Also checked after a refusal, where a well-formed name must still not leave a revision
        // behind.
        QCOMPARE(updater.manualRevision(), revision);
    }
};

KORVAN_TEST_MAIN(TestFirmwareNames)
#include "tst_firmwarenames.moc"
