// One edition for every layer: whatever "selectedApp" holds, the shell's
// names, the device records, the device registry's views, the kit classes,
// the factory's kit model and set-up controller and the measurement list all
// see the same edition, decoded once. A value that names no edition (larger
// numbers whose low byte would name one, negative numbers, text) is no
// edition everywhere, never FELDO in one place and the default in another.

#include "testenvironment.h"

#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "editions.h"
#include "filtereddevicesmodel.h"
#include "helper.h"
#include "kit.h"
#include "kitmodel.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementsmodel.h"
#include "pebblodevice.h"
#include "setupcontroller.h"

#include <QtTest>

#include <memory>

namespace {

constexpr quint64 kTimeMasterFeature = quint64(1) << 28;
constexpr quint16 kStoredRate = 50;

} // namespace

class TestEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerEditions(); }

    void cleanup()
    {
        Helper::instance()->setSetting(QStringLiteral("selectedApp"), 1);
        Edition::loadFromSettings();
    }

    void everyLayerSeesOneEdition_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("codeName");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("kitModel");
        QTest::addColumn<QString>("setupController");
        QTest::addColumn<QString>("kitClass");
        QTest::addColumn<bool>("positioningRole");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<int>("samplingRate"); // of a measurement of that type; 0: its stored rate

        // Expected values: the edition table of the shell (names, firmware
        // codes), the classes each edition registers (kit model, set-up
        // controller, kit) and the measurement's rate rule.
        QTest::newRow("0 NEMBA") << QVariant(0) << 0 << "NEMBA"
                                 << "Korvan NEMBA"
                                 << "D8RU"
                                 << "NembaKitModel"
                                 << "SetupControllerNemba"
                                 << "NembaKit" << false << false << 0;
        QTest::newRow("1 VELOR") << QVariant(1) << 1 << "VELOR"
                                 << "Korvan VELOR"
                                 << "V8RU"
                                 << "VelorKitModel"
                                 << "SetupControllerVelor"
                                 << "VelorKit" << false << false << 64;
        QTest::newRow("2 FELDO") << QVariant(2) << 2 << "FELDO"
                                 << "Korvan FELDO"
                                 << "F6RU"
                                 << "DecaKitModel"
                                 << "SetupControllerDeca"
                                 << "DecaKit" << true << false << 20;
        QTest::newRow("3 TEMPA") << QVariant(3) << 3 << "TEMPA"
                                 << "Korvan TEMPA"
                                 << "E8RU"
                                 << "TempaKitModel"
                                 << "SetupControllerTempa"
                                 << "TempaKit" << false << true << 0;
        QTest::newRow("4 zProbe") << QVariant(4) << 4 << "zProbe"
                                  << "Korvan Testings"
                                  << "NONE"
                                  << "KitModel"
                                  << "SetupControllerVelor"
                                  << "" << false << false << 0;
        QTest::newRow("5 WARDI") << QVariant(5) << 5 << "WARDI"
                                 << "Wardi 4.0"
                                 << "D8RU"
                                 << "KitModel"
                                 << "SetupController"
                                 << "" << false << false << 0;
        QTest::newRow("6 PULSIK") << QVariant(6) << 6 << "PULSIK"
                                  << ""
                                  << "NONE"
                                  << "VelorKitModel"
                                  << "SetupControllerCardio"
                                  << "" << false << false << 0;
        QTest::newRow("decimal text") << QVariant("2") << 2 << "FELDO"
                                      << "Korvan FELDO"
                                      << "F6RU"
                                      << "DecaKitModel"
                                      << "SetupControllerDeca"
                                      << "DecaKit" << true << false << 20;
        for (const QVariant &none : {QVariant(0x102), QVariant(0x101), QVariant(-1), QVariant(7),
                                     QVariant("FELDO"), QVariant("0x2"), QVariant()}) {
            QTest::newRow(qPrintable("no edition: " + (none.isValid() ? none.toString() : QString("absent"))))
                << none << -1 << ""
                << ""
                << "NONE"
                << "KitModel"
                << "SetupController"
                << "" << false << false << 0;
        }
    }

    void everyLayerSeesOneEdition()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, index);
        QFETCH(QString, kitModel);
        QFETCH(bool, positioningRole);
        QFETCH(bool, runs);
        QFETCH(int, samplingRate);

        if (stored.isValid())
            Helper::instance()->setSetting(QStringLiteral("selectedApp"), stored);
        else {
            // The key goes behind the helper's back: its own writes land first.
            Helper::flushSettings();
            QSettings(Helper::instance()->settingsFilePath(), QSettings::IniFormat).remove("selectedApp");
        }
        Edition::loadFromSettings();

        // Shell: the names and codes of the edition.
        KorvanHelper *helper = KorvanHelper::instance();
        QCOMPARE(helper->getSelectedApp(), index);
        QTEST(helper->getAppCodeName(), "codeName");
        QTEST(helper->nameHostSoftware(), "product");
        QTEST(helper->getFirmwareVariant(), "firmware");

        // Devices: the positioning role follows the feature bits only in team sport.
        PebbloDevice device(0x42, QString());
        device.setFeatures(kTimeMasterFeature);
        QCOMPARE(device.getDecaRole() == PebbloDevice::ROLE_TIMEMASTER, positioningRole);

        // Device registry: running kits decide which devices count as unassigned.
        DevicesModel devices;
        DeviceManager manager(nullptr, &devices, nullptr);
        QCOMPARE(manager.getUnassignedDevicesModel()->filterType(),
                 int(runs ? FilteredDevicesModel::UnassignedRunningDevices
                          : FilteredDevicesModel::UnassignedDevices));

        // Data: the kit class, the measurement list's run roles and the rate of
        // a measurement of this type.
        std::unique_ptr<Kit> kit(Kit::createForEdition(Edition::current(), 7));
        QTEST(kit ? QString::fromLatin1(kit->metaObject()->className()) : QString(), "kitClass");
        QCOMPARE(Kit::hasKitClass(Edition::current()), bool(kit));
        MeasurementsModel measurements;
        QCOMPARE(measurements.roleNames().values().contains("RunNumber"), runs);
        Measurement measurement(nullptr, 0x77);
        measurement.setMeasurementType(stored.toInt());
        measurement.setSamplingRate(kStoredRate);
        QCOMPARE(int(measurement.getSamplingRate()), samplingRate ? samplingRate : int(kStoredRate));

        // Factory: the kit model and set-up controller classes, each registered by its edition
        // (the plain ones included; a missing one is fatal here); only without an edition is the
        // plain kit model a fallback.
        if (index < 0)
            QTest::ignoreMessage(QtCriticalMsg,
                                 " KitModel for selected app not defined, returning default Kit model");
        MeasurementController measurementController;
        std::unique_ptr<KitModel> model(KorvanFactory::getKitModel(false, &devices, &measurementController));
        QVERIFY(model);
        QCOMPARE(QString::fromLatin1(model->metaObject()->className()), kitModel);
        DeviceManager setupDevices(&measurementController, &devices, nullptr);
        std::unique_ptr<SetupController> setup(
            KorvanFactory::getSetupController(&setupDevices, &measurementController));
        QVERIFY(setup);
        QTEST(QString::fromLatin1(setup->metaObject()->className()), "setupController");
    }

    void decodedOnceAtStartUp()
    {
        // A later change of the setting does not switch the running edition.
        Helper::instance()->setSetting(QStringLiteral("selectedApp"), 2);
        QCOMPARE(Edition::current().codeName(), QStringLiteral("VELOR"));
        QCOMPARE(Edition::loadFromSettings().codeName(), QStringLiteral("FELDO"));
        QCOMPARE(Edition::current().codeName(), QStringLiteral("FELDO"));
    }
};

KORVAN_TEST_MAIN(TestEdition)
#include "tst_edition.moc"
