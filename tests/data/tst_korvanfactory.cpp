// The object factory: tracks and track lists made on any thread come back
// living in "TrackThread"; one factory for all threads; the edition's kit
// model and set-up controller are made by the maker the higher layers
// registered for the edition's class.

#include "../tracks/trackfixtures.h"
#include "testenvironment.h"

#include "edition.h"
#include "editionmakers.h"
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
    void editionClassOrPlainFallback();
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
    Track *plain = KorvanFactory::createTrack(Track::BLE_HEARTRATE);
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

namespace {
QStringList g_unregistered;
void recordUnregistered(const QString &message)
{
    g_unregistered << message;
}
} // namespace

// Which class each edition uses is checked across all layers in
// tst_edition; here: the factory runs the maker registered for the edition
// with the caller's flag. A known edition without a maker is reported as a
// fault of its registration (fatal in tests, here recorded instead) and gets
// the plain maker; without an edition the plain makers serve unreported.
void TestKorvanFactory::editionClassOrPlainFallback()
{
    RecordingMakers &made = recordingMakers();
    g_unregistered.clear();
    const Edition::UnregisteredHandler before = Edition::setUnregisteredHandler(&recordUnregistered);
    Edition::setCurrent(Edition::fromIndex(Edition::Tempa));
    KorvanFactory::getKitModel(true, nullptr, nullptr);
    QCOMPARE(made.kitModel, QStringLiteral("tempa"));
    QVERIFY(made.kitInMeasurement);
    KorvanFactory::getSetupController(nullptr, nullptr);
    QCOMPARE(made.setupController, QStringLiteral("tempa"));
    QCOMPARE(g_unregistered, QStringList());

    KorvanFactory::registerKitModelMaker(Edition::Nemba, nullptr);
    KorvanFactory::registerSetupControllerMaker(Edition::Nemba, nullptr);
    Edition::setCurrent(Edition::fromIndex(Edition::Nemba));
    QTest::ignoreMessage(QtCriticalMsg,
                         " KitModel for selected app not defined, returning default Kit model");
    QTest::ignoreMessage(QtCriticalMsg, "The NEMBA edition registered no kit model; the plain one is used");
    KorvanFactory::getKitModel(false, nullptr, nullptr);
    QCOMPARE(made.kitModel, QStringLiteral("plain"));
    QVERIFY(!made.kitInMeasurement);
    QTest::ignoreMessage(QtCriticalMsg,
                         "The NEMBA edition registered no set-up controller; the plain one is used");
    KorvanFactory::getSetupController(nullptr, nullptr);
    QCOMPARE(made.setupController, QStringLiteral("plain"));
    QCOMPARE(g_unregistered,
             QStringList({"The NEMBA edition registered no kit model; the plain one is used",
                          "The NEMBA edition registered no set-up controller; the plain one is used"}));

    g_unregistered.clear();
    Edition::setCurrent(Edition());
    QTest::ignoreMessage(QtCriticalMsg,
                         " KitModel for selected app not defined, returning default Kit model");
    KorvanFactory::getKitModel(false, nullptr, nullptr);
    QCOMPARE(made.kitModel, QStringLiteral("plain"));
    KorvanFactory::getSetupController(nullptr, nullptr);
    QCOMPARE(made.setupController, QStringLiteral("plain"));
    QCOMPARE(g_unregistered, QStringList());
    Edition::setUnregisteredHandler(before);
    Edition::setCurrent(Edition::fromIndex(Edition::Velor));
}

KORVAN_TEST_MAIN(TestKorvanFactory)
#include "tst_korvanfactory.moc"
