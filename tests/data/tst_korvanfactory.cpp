// The object factory: tracks and track lists made on any thread come back
// living in "TrackThread"; one factory for all threads; the edition's kit
// model and set-up controller are chosen by the edition decoded from
// "selectedApp" among the makers the higher layers registered.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "edition.h"
#include "helper.h"
#include "korvanfactory.h"
#include "squatjumptrack.h"
#include "track.h"
#include "tracklist.h"

#include <QtConcurrent>
#include <QtTest>

#include <thread>
#include <vector>

class TestKorvanFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::trackThread(); }
    void cleanupTestCase() { fixtures::stopTrackThread(); }

    void objectsLiveInTheTrackThread();
    void oneFactoryForAllThreads();
    void kitModelChoice_data();
    void kitModelChoice();
    void setupControllerChoice_data();
    void setupControllerChoice();
};

void TestKorvanFactory::objectsLiveInTheTrackThread()
{
    QThread *trackThread = fixtures::trackThread();
    QCOMPARE(trackThread->objectName(), QStringLiteral("TrackThread"));
    auto made = QtConcurrent::run([] {
        return qMakePair(KorvanFactory::createTrack(Track::DSP_SQUAT_JUMP_TIME),
                         KorvanFactory::createTrackList(0x11, 0x22));
    });
    const auto objects = made.result();
    QCOMPARE(objects.first->thread(), trackThread);
    QCOMPARE(objects.second->thread(), trackThread);
    QVERIFY(qobject_cast<SquatJumpTrack *>(objects.first));
    QCOMPARE(objects.first->getName(), QStringLiteral("Jump Height"));
    QCOMPARE(objects.second->getDeviceSerial(), quint64(0x11));
    QCOMPARE(objects.second->getMeasurementId(), quint64(0x22));
    Track *plain = KorvanFactory::createTrack(Track::DSP_VELOR_STEPS);
    QVERIFY(!qobject_cast<SquatJumpTrack *>(plain));
    objects.first->deleteLater();
    objects.second->deleteLater();
    plain->deleteLater();
}

void TestKorvanFactory::oneFactoryForAllThreads()
{
    std::vector<KorvanFactory *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[size_t(i)] = KorvanFactory::instance(); });
    for (std::thread &thread : threads)
        thread.join();
    for (KorvanFactory *factory : seen)
        QCOMPARE(factory, KorvanFactory::instance());
}

// Expected classes per stored "selectedApp": NEMBA, VELOR and TEMPA have kit
// models of their own, PULSIK shares the VELOR one; every other value gets the
// plain model after a critical line.
void TestKorvanFactory::kitModelChoice_data()
{
    QTest::addColumn<QVariant>("selectedApp");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<bool>("critical");

    QTest::newRow("NEMBA") << QVariant(0) << "nemba" << false;
    QTest::newRow("VELOR") << QVariant(1) << "velor" << false;
    QTest::newRow("FELDO") << QVariant(2) << "plain" << true;
    QTest::newRow("TEMPA") << QVariant(3) << "tempa" << false;
    QTest::newRow("ZPROBE") << QVariant(4) << "plain" << true;
    QTest::newRow("WARDI") << QVariant(5) << "plain" << true;
    QTest::newRow("PULSIK uses the VELOR model") << QVariant(6) << "velor" << false;
    QTest::newRow("0x102 is no edition") << QVariant(0x102) << "plain" << true;
    QTest::newRow("text is no edition") << QVariant("FELDO") << "plain" << true;
}

void TestKorvanFactory::kitModelChoice()
{
    QFETCH(QVariant, selectedApp);
    QFETCH(bool, critical);
    QString ran;
    bool inMeasurement = false;
    const QList<QPair<Edition::KitModelClass, QString>> makers{{Edition::KitModelClass::Plain, "plain"},
                                                               {Edition::KitModelClass::Nemba, "nemba"},
                                                               {Edition::KitModelClass::Velor, "velor"},
                                                               {Edition::KitModelClass::Tempa, "tempa"}};
    for (const auto &maker : makers) {
        const QString name = maker.second;
        KorvanFactory::registerKitModelMaker(
            maker.first,
            [&ran, &inMeasurement, name](bool isKitInMeasurement, DevicesModel *, MeasurementController *) {
                ran = name;
                inMeasurement = isKitInMeasurement;
                return static_cast<KitModel *>(nullptr);
            });
    }
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), selectedApp);
    Edition::loadFromSettings();
    if (critical)
        QTest::ignoreMessage(QtCriticalMsg,
                             " KitModel for selected app not defined, returning default Kit model");
    KorvanFactory::getKitModel(true, nullptr, nullptr);
    QTEST(ran, "maker");
    QVERIFY(inMeasurement);
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), 1);
    Edition::loadFromSettings();
}

void TestKorvanFactory::setupControllerChoice_data()
{
    QTest::addColumn<QVariant>("selectedApp");
    QTest::addColumn<QString>("maker");

    QTest::newRow("NEMBA") << QVariant(0) << "nemba";
    QTest::newRow("VELOR") << QVariant(1) << "plain";
    QTest::newRow("FELDO") << QVariant(2) << "plain";
    QTest::newRow("TEMPA") << QVariant(3) << "tempa";
    QTest::newRow("PULSIK") << QVariant(6) << "plain";
    QTest::newRow("0x103 is no edition") << QVariant(0x103) << "plain";
}

void TestKorvanFactory::setupControllerChoice()
{
    QFETCH(QVariant, selectedApp);
    QString ran;
    const QList<QPair<Edition::SetupControllerClass, QString>> makers{
        {Edition::SetupControllerClass::Plain, "plain"},
        {Edition::SetupControllerClass::Nemba, "nemba"},
        {Edition::SetupControllerClass::Tempa, "tempa"}};
    for (const auto &maker : makers) {
        const QString name = maker.second;
        KorvanFactory::registerSetupControllerMaker(maker.first,
                                                    [&ran, name](DeviceManager *, MeasurementController *) {
                                                        ran = name;
                                                        return static_cast<SetupController *>(nullptr);
                                                    });
    }
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), selectedApp);
    Edition::loadFromSettings();
    KorvanFactory::getSetupController(nullptr, nullptr);
    QTEST(ran, "maker");
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), 1);
    Edition::loadFromSettings();
}

KORVAN_TEST_MAIN(TestKorvanFactory)
#include "tst_korvanfactory.moc"
