// Live mode of the team-sport measurement page in the real program: while "Live" is on, the
// positions that reach a tag's position track move its player's marker on the field, and the
// anchors' statistics fill the table; "Live" off empties it. The samples are written into the
// measurement's tracks here, where the live stream would write them (the stream itself is checked
// against simulated devices in feldo_e2e_decalive); the screenshot of the live page is kept.
#include "decalivefeed.h"
#include "edition.h"
#include "editions.h"
#include "feldolivestep.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "warningcollector.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

class TestFeldoLive : public QObject
{
    Q_OBJECT

    std::unique_ptr<Korvan> m_root;

    QQuickWindow *window() const
    {
        const auto roots = m_root->guiManager()->engine()->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }

private slots:
    void initTestCase()
    {
        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("FELDO"));
        QCOMPARE(Edition::loadFromSettings().id(), Edition::Feldo);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Network/WifiReceiverActive", false);
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        QVERIFY(window());
        window()->resize(1366, 768);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
    }

    void liveMovesTheMarkersAndFillsTheStatistics()
    {
        // Without live data the table's model is there and empty.
        auto *stats = qobject_cast<QAbstractItemModel *>(contextObject("decaNetworkStatsModel"));
        QVERIFY(stats);
        QCOMPARE(stats->rowCount(), 0);
        QVERIFY(contextObject("decaLiveFeed"));

        const quint64 tag = 0x1906111200A1ULL;
        const quint64 anchor = 0x1906111200B2ULL;
        MeasurementController *measurements = m_root->measurementController();
        Measurement *measurement = measurements->generateMeasurementOnHost();
        measurement->setLabelText(QStringLiteral("Live drill"));
        measurement->setMeasurementType(KorvanApp::FELDO);
        measurement->addDevice(tag);
        measurement->addDevice(anchor);
        measurement->saveToDisk();
        measurements->addMeasurementOnHostToList(measurement);
        const auto trackOf = [measurement](quint64 serial, quint16 id) {
            Track *track = measurement->addTrackForDevice(serial, id, 0);
            track->setMeasurementId(measurement->getId());
            track->setDeviceSerial(serial);
            return track;
        };
        Track *positions = trackOf(tag, Track::DW1000_3DPOSITION);
        Track *received = trackOf(anchor, Track::DW1000_DECA_STATS);

        QVERIFY(driver().clickUntil(QStringLiteral("tab0"), [&] {
            return driver().item("tabBar")->property("currentIndex").toInt() == 0;
        }));
        QTRY_VERIFY(driver().item("measurementsPage") && driver().item("measurementsPage")->isVisible());
        QVERIFY(QMetaObject::invokeMethod(driver().object("measurementsPage"), "openDetails",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(measurement))));
        QTRY_VERIFY(driver().item("feldoMeasurementPage") &&
                    driver().item("feldoMeasurementPage")->isVisible());

        // A player running across the pitch, a metre per sample; the anchor hears it.
        quint32 sample = 0;
        const auto feed = [&] {
            ++sample;
            positions->addVectorSample(sample, {10.0 + sample % 80, 30.0 + (sample / 10) % 20, 0.3});
            received->addVectorSample(sample, {-80.0 - sample % 10, -84.5, 31, 1});
        };
        FeldoLive::step(driver(), stats, {tag}, feed, [&] {
            QTest::qWait(300);
            QImage image;
            const QString file = driver().screenshot(QStringLiteral("feldo_live_page"), &image);
            QVERIFY2(!file.isEmpty(), "screenshot");
            QVERIFY2(ScreenDriver::distinctColours(image) > 20, qPrintable(file));
            // What the table shows is the anchor's newest reception.
            QCOMPARE(stats->headerData(1, Qt::Horizontal).toString(), QStringLiteral("A1"));
            QVERIFY(stats->data(stats->index(0, 1)).toString().startsWith(QLatin1Char('-')));
            QCOMPARE(stats->data(stats->index(2, 1)).toString(), QStringLiteral("31"));
        });
        if (QTest::currentTestFailed())
            return;
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

// The program's file dialogs are widgets: a QApplication, as the program has.
KORVAN_TEST_MAIN_IMPL(TestFeldoLive, QApplication)
#include "e2e_feldolive.moc"
