// The object factory: tracks and track lists made on any thread come back
// living in "TrackThread"; one factory for all threads; the edition's kit
// model and set-up controller are chosen by "selectedApp" among the makers the
// higher layers registered.

#include "testenvironment.h"
#include "trackfixtures.h"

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

void TestKorvanFactory::kitModelChoice_data()
{
    QTest::addColumn<int>("selectedApp");
    QTest::addColumn<int>("maker"); // the edition whose maker runs (-1: the default)
    QTest::addColumn<bool>("critical");

    QTest::newRow("NEMBA") << 0 << 0 << false;
    QTest::newRow("VELOR") << 1 << 1 << false;
    QTest::newRow("FELDO") << 2 << -1 << true;
    QTest::newRow("TEMPA") << 3 << 3 << false;
    QTest::newRow("ZPROBE") << 4 << -1 << true;
    QTest::newRow("WARDI") << 5 << -1 << true;
    QTest::newRow("PULSIK uses the VELOR model") << 6 << 1 << false;
}

void TestKorvanFactory::kitModelChoice()
{
    QFETCH(int, selectedApp);
    QFETCH(bool, critical);
    int ran = -100;
    bool inMeasurement = false;
    for (int edition : {-1, 0, 1, 3, 6}) {
        const int maker = edition == 6 ? 1 : edition; // PULSIK registers the VELOR model
        KorvanFactory::registerKitModelMaker(edition, [&ran, &inMeasurement, maker](bool isKitInMeasurement,
                                                                                    DevicesModel *, MeasurementController *) {
            ran = maker;
            inMeasurement = isKitInMeasurement;
            return static_cast<KitModel *>(nullptr);
        });
    }
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), selectedApp);
    if (critical)
        QTest::ignoreMessage(QtCriticalMsg, " KitModel for selected app not defined, returning default Kit model");
    KorvanFactory::getKitModel(true, nullptr, nullptr);
    QTEST(ran, "maker");
    QVERIFY(inMeasurement);
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), 1);
}

void TestKorvanFactory::setupControllerChoice_data()
{
    QTest::addColumn<int>("selectedApp");
    QTest::addColumn<int>("maker");

    QTest::newRow("NEMBA") << 0 << 0;
    QTest::newRow("VELOR") << 1 << -1;
    QTest::newRow("FELDO") << 2 << -1;
    QTest::newRow("TEMPA") << 3 << 3;
    QTest::newRow("PULSIK") << 6 << -1;
}

void TestKorvanFactory::setupControllerChoice()
{
    QFETCH(int, selectedApp);
    int ran = -100;
    for (int edition : {-1, 0, 3}) {
        KorvanFactory::registerSetupControllerMaker(edition, [&ran, edition](DeviceManager *, MeasurementController *) {
            ran = edition;
            return static_cast<SetupController *>(nullptr);
        });
    }
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), selectedApp);
    KorvanFactory::getSetupController(nullptr, nullptr);
    QTEST(ran, "maker");
    Helper::instance()->setSetting(QStringLiteral("selectedApp"), 1);
}

KORVAN_TEST_MAIN(TestKorvanFactory)
#include "tst_korvanfactory.moc"
