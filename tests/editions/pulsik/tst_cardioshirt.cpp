// The cardio shirt's measurement is made and stored when a start needs one: a save that fails is
// known to the shirt whether it was written at once or only queued on the GUI thread, the user is
// told, and the next start makes a new measurement.
#include "cardioshirt.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "edition.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "storablewriter.h"
#include "testenvironment.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

class TestCardioShirt : public QObject
{
    Q_OBJECT

private slots:
    void unstoredMeasurementIsNotKept_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("written at once") << false;
        // Saves asked for on the GUI thread only queue the record: the failure comes later.
        QTest::newRow("queued for the writer") << true;
    }

    void unstoredMeasurementIsNotKept()
    {
        QFETCH(bool, queued);
        Edition::setCurrent(Edition::fromIndex(Edition::Pulsik));
        // A plain file stands where the Data folder belongs.
        const QString data = TestEnvironment::current()->sessionPath() + QStringLiteral("Data");
        QFile::remove(data);
        QFile plain(data);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const auto cleanup = qScopeGuard([data] {
            Storable::setBackgroundSaveThread(nullptr);
            QFile::remove(data);
        });
        if (queued)
            Storable::setBackgroundSaveThread(QThread::currentThread());
        DevicesModel model;
        MeasurementController measurements;
        DeviceManager registry(&measurements, &model, nullptr);
        CardioShirt shirt(&registry, &measurements);
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        QSignalSpy changed(&shirt, &CardioShirt::measurementChanged);
        // Queued, the writer is held in the report of a record of its own until the shirt has
        // asked: else it may fail the measurement's records before the shirt looks, and the
        // queued path would not be the one taken.
        auto writerHeld = std::make_shared<std::atomic<bool>>(false);
        std::promise<void> letWriterGo;
        const std::shared_future<void> writerMayGo = letWriterGo.get_future().share();
        bool writerLetGo = false;
        const auto releaseWriter = qScopeGuard([&] {
            if (!writerLetGo)
                letWriterGo.set_value();
        });
        if (queued) {
            StorableWriter::instance().enqueue(TestEnvironment::current()->sessionPath() +
                                                   QStringLiteral("writer-hold"),
                                               QByteArray("hold"), [writerHeld, writerMayGo](bool) {
                                                   writerHeld->store(true);
                                                   writerMayGo.wait();
                                               });
            QTRY_VERIFY(writerHeld->load());
        }

        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("Cardio shirt: its measurement could not be stored.*"));
        Measurement *made = shirt.ensureMeasurement();
        if (!queued) {
            QCOMPARE(made, nullptr);
            QCOMPARE(shirt.measurement(), nullptr);
            return;
        }
        QVERIFY(made);
        letWriterGo.set_value();
        writerLetGo = true;
        // Queued, it is handed out at once; once the write has failed the shirt lets it go and says so.
        QCOMPARE(shirt.measurement(), made);
        QTRY_COMPARE(shirt.measurement(), nullptr);
        QCOMPARE(changed.size(), 2);
        QTRY_VERIFY(!errors.isEmpty());
        StorableWriter::instance().flush();
        QCoreApplication::processEvents();
        QStringList told;
        for (const QList<QVariant> &error : qAsConst(errors))
            told << error.first().toString();
        QVERIFY2(told.filter(QStringLiteral("The cardio shirt's measurement could not be stored")).size() ==
                     1,
                 qPrintable(told.join('\n')));
    }
};

KORVAN_TEST_MAIN(TestCardioShirt)
#include "tst_cardioshirt.moc"
