// The cardio edition driven through its title bar: the root object in this process, a simulated
// cardio shirt on a pseudo-terminal and a Mosquitto broker on loopback. Start streams the shirt's
// ECG into its measurement and the publisher passes it on to a subscriber; both plots are named and
// in view; Stop ends both; Export writes the CSV and says where, or that it failed; a second Start,
// however long after the first, streams into the same measurement and its plot follows. Every step
// leaves a screenshot under build/artifacts; any warning fails the run.
#include "cardioshirt.h"
#include "devsimcontrol.h"
#include "edition.h"
#include "editions.h"
#include "exportreport.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "layoutcheck.h"
#include "livecontroller.h"
#include "livestreampublisher.h"
#include "measurement.h"
#include "mqttbroker.h"
#include "pulsikparts.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "simcardioshirt.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "uitext.h"
#include "utils.h"
#include "velorkitmodel.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDirIterator>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kMillivoltsPerCount = 2.4 / 8388608.0 * 1000.0;

using uitext::ui;

} // namespace

class TestPulsikRoad : public QObject
{
    Q_OBJECT

    MqttBroker m_broker;
    std::unique_ptr<MqttSubscriber> m_subscriber;
    QProcess m_devsim;
    QTemporaryDir m_ptyDir;
    QString m_shirtSerial;
    std::unique_ptr<Korvan> m_root;
    int m_step = 0;

    QQuickWindow *window() const { return mainWindow(*m_root); }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    PulsikParts *parts() const { return dynamic_cast<PulsikParts *>(m_root->editionParts()); }
    CardioShirt *shirt() const { return parts() ? parts()->shirt() : nullptr; }
    LiveStreamPublisher *publisher() const { return parts() ? parts()->publisher() : nullptr; }

    bool trigger(const char *action) { return QMetaObject::invokeMethod(driver().object(action), "trigger"); }

    QString labelText(const QString &name) const
    {
        QQuickItem *label = driver().item(name);
        return label ? label->property("text").toString() : QString();
    }

    // A QML list property as a list of variants (a JavaScript array comes as a QJSValue).
    static QVariantList listOf(const QVariant &value)
    {
        return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant().toList()
                                                           : value.toList();
    }
    // The ECG plot's view, or null.
    QQuickItem *ecgView() const
    {
        std::vector<QQuickItem *> open{window()->contentItem()};
        while (!open.empty()) {
            QQuickItem *item = open.back();
            open.pop_back();
            for (const QVariant &id : listOf(item->property("trackIds")))
                if (id.toInt() == Track::CC_ECG_CHANNEL_1)
                    return item;
            for (QQuickItem *child : item->childItems())
                open.push_back(child);
        }
        return nullptr;
    }
    // What of `item` is cut off where it is shown: by an item that clips it (a scrolled view) or by the
    // window; empty when the whole of it is in view, as it is without scrolling.
    QString cutOff(QQuickItem *item) const
    {
        const QRectF whole = item->mapRectToScene(item->boundingRect());
        QRectF seen = whole & QRectF(QPointF(), QSizeF(window()->size()));
        for (QQuickItem *above = item->parentItem(); above; above = above->parentItem())
            if (above->clip())
                seen &= above->mapRectToScene(above->boundingRect());
        if (qAbs(seen.height() - whole.height()) <= 1 && qAbs(seen.width() - whole.width()) <= 1)
            return QString();
        return QStringLiteral("%1 of %2 x %3 at %4,%5 seen")
                   .arg(item->objectName())
                   .arg(whole.width())
                   .arg(whole.height())
                   .arg(whole.x())
                   .arg(whole.y()) +
               QStringLiteral(": %1 x %2").arg(seen.width()).arg(seen.height());
    }
    // The chart of a plot view and the height of its plotting area.
    static QQuickItem *chartOf(QQuickItem *view) { return view->property("plotter").value<QQuickItem *>(); }
    static qreal plotAreaHeight(QQuickItem *view)
    {
        return chartOf(view)->property("plotArea").toRectF().height();
    }
    static QStringList seriesNames(QQuickItem *view)
    {
        QStringList names;
        for (const QVariant &series : listOf(view->property("seriesList")))
            if (QObject *object = series.value<QObject *>())
                names << object->property("name").toString();
        return names;
    }
    // The window of sample numbers the ECG plot shows.
    QPair<double, double> ecgWindow() const
    {
        QObject *axis = chartOf(ecgView())->property("xAxisSample").value<QObject *>();
        return {axis->property("min").toDouble(), axis->property("max").toDouble()};
    }
    // Points each series of the ECG plot draws; empty while there is no such plot.
    QList<int> ecgPlotPoints() const
    {
        QList<int> counts;
        std::vector<QQuickItem *> open{window()->contentItem()};
        while (!open.empty()) {
            QQuickItem *item = open.back();
            open.pop_back();
            bool ecg = false;
            for (const QVariant &id : listOf(item->property("trackIds")))
                ecg = ecg || id.toInt() == Track::CC_ECG_CHANNEL_1;
            if (ecg && item->isVisible())
                for (const QVariant &series : listOf(item->property("seriesList")))
                    if (QObject *object = series.value<QObject *>())
                        counts << object->property("count").toInt();
            for (QQuickItem *child : item->childItems())
                open.push_back(child);
        }
        return counts;
    }
    static bool allDrawn(const QList<int> &counts)
    {
        return counts.size() == 3 && std::all_of(counts.cbegin(), counts.cend(), [](int n) { return n > 0; });
    }

    void step(const QString &name)
    {
        QTest::qWait(200);
        const QString screen = qEnvironmentVariable("KORVAN_TEST_SCREEN");
        checkRoadStep(window(), screen.isEmpty() ? QStringLiteral("pulsik_road") : "pulsik_road_" + screen,
                      ++m_step, name);
        QTRY_VERIFY_WITH_TIMEOUT(LayoutCheck::settled(), 20000);
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
    }

    Track *ecgTrack(int channel) const
    {
        Measurement *m = shirt()->measurement();
        return m ? m->getTrack(shirt()->serial(), quint16(Track::CC_ECG_CHANNEL_1 + channel)) : nullptr;
    }

    static MqttSubscriber::Samples samplesOf(Track *track)
    {
        std::vector<quint32> numbers;
        std::vector<double> values;
        track->readScalarRange(0, 0xFFFFFFFFu, numbers, values);
        MqttSubscriber::Samples out;
        for (size_t i = 0; i < numbers.size(); ++i)
            out.insert(numbers[i], values[i]);
        return out;
    }

    QByteArray topicOf(int channel) const
    {
        return QStringLiteral("korvan/live/%1/%2/%3")
            .arg(QString::number(shirt()->measurement()->getId(), 16), m_shirtSerial)
            .arg(Track::CC_ECG_CHANNEL_1 + channel)
            .toUtf8();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_broker.start());
        m_subscriber = std::make_unique<MqttSubscriber>();
        QVERIFY(m_subscriber->subscribe(m_broker.port()));

        const QStringList serials =
            startRoadDevices(m_devsim,
                             {"--count", "1", "--recorder", "--cardio-shirt", "00:80:25:4b:4b:cf",
                              "--pty-dir", m_ptyDir.filePath("pty")},
                             2);
        QCOMPARE(serials.size(), 2);
        m_shirtSerial = serials.last(); // the shirt comes after the sensors

        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("PULSIK"));
        QCOMPARE(Edition::loadFromSettings().id(), Edition::Pulsik);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Network/MQTTrate", 100);
        helper->setSetting("Network/MQTTBroker", m_broker.address());
        WarningCollector::install();
        m_root = std::make_unique<Korvan>();
        QVERIFY(showMainWindow(*m_root));
        QVERIFY(shirt() && publisher());
        // The soldier's kit models it shows run no automatic mode here, whatever the soldier's
        // setting says (it is on by default): the cardio edition's measurements hold no kits.
        QVERIFY(helper->getSetting("VELOR/AutomaticMode").toBool());
        for (const char *name : {"kitModel", "kitInMeasurementModel"}) {
            auto *kits = qobject_cast<VelorKitModel *>(
                m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>());
            QVERIFY2(kits && !kits->isAutomaticMode(), name);
        }
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        stopProgram(m_devsim);
        m_subscriber.reset();
        m_broker.stop();
    }

    // The shirt is found by its Bluetooth address; before the first start it has no measurement,
    // and the screen says that this computer's acceleration stays empty.
    void shirtIsFound()
    {
        QTRY_COMPARE_WITH_TIMEOUT(shirt()->serialNumber(), m_shirtSerial, 20000);
        QTRY_VERIFY(shirt()->isOnline());
        QVERIFY(!shirt()->measurement());
        QTRY_VERIFY(labelText("shirtStatusLabel").contains(QStringLiteral("connected")));
        QVERIFY(driver().item("noMotionSensorLabel"));
        QVERIFY(labelText("publisherStatusLabel").contains(m_broker.address()));
        step("shirt_found");
    }

    // Start: the shirt streams its three ECG channels into its new measurement (the shirt's own
    // heartbeat, sample for sample), the host's acceleration tracks are there and empty, and the
    // publisher's messages reach the subscriber.
    void startStreamsAndPublishes()
    {
        QVERIFY(trigger("startAction"));
        QTRY_VERIFY_WITH_TIMEOUT(shirt()->measurement(), 10000);
        Measurement *m = shirt()->measurement();
        QCOMPARE(m->getMeasurementType(), int(KorvanApp::PULSIK));
        QVERIFY(publisher()->isStreaming());
        for (int channel = 0; channel < 3; ++channel)
            QTRY_VERIFY_WITH_TIMEOUT(ecgTrack(channel) && ecgTrack(channel)->getNumberOfSamples() > 500,
                                     20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_subscriber->received().value(topicOf(2)).size() > 250, 20000);
        QTRY_VERIFY(labelText("publisherStatusLabel").contains(QStringLiteral("acknowledged")));
        // The ECG plot draws the streamed channels (stored under the shirt's serial).
        QTRY_VERIFY2(allDrawn(ecgPlotPoints()), qPrintable(QString::number(ecgPlotPoints().size())));

        const quint64 seed = idFromHexString(m_shirtSerial);
        for (int channel = 0; channel < 3; ++channel) {
            const quint16 id = quint16(Track::CC_ECG_CHANNEL_1 + channel);
            const MqttSubscriber::Samples stored = samplesOf(ecgTrack(channel));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const double expected =
                    devsim::SimCardioShirt::ecgCounts(seed, id, it.key()) * kMillivoltsPerCount;
                QVERIFY2(qAbs(it.value() - expected) < 1e-9,
                         qPrintable(QStringLiteral("channel %1 sample %2: %3, the shirt sent %4")
                                        .arg(channel + 1)
                                        .arg(it.key())
                                        .arg(it.value())
                                        .arg(expected)));
            }
        }
        const quint64 host = CardioShirt::hostSerial();
        for (int id : {Track::MOBILE_ACC_X, Track::MOBILE_ACC_Y, Track::MOBILE_ACC_Z}) {
            Track *acc = m->getTrack(host, quint16(id));
            QVERIFY(acc);
            QCOMPARE(acc->getNumberOfSamples(), 0u);
        }
        step("streaming");
    }

    // At a laptop's size both plots are seen whole without scrolling, the ECG with its time axis, each
    // named, its curves named; collapsing the empty G Force plot gives the ECG its room, still whole.
    void plotsInViewAndNamed()
    {
        QQuickItem *ecg = driver().item("ecgPlot");
        QQuickItem *gForce = driver().item("gForcePlot");
        QVERIFY(ecg && gForce);
        QCOMPARE(ecg, ecgView());
        QStringList titles;
        for (QQuickItem *view : {gForce, ecg}) {
            QList<QQuickItem *> title;
            ScreenDriver::collect(view, QStringLiteral("plotTitle"), title);
            QCOMPARE(title.size(), 1);
            QVERIFY(title.first()->isVisible());
            titles << title.first()->property("text").toString();
        }
        QCOMPARE(titles, QStringList({ui("MeasurementDetails", "G Force"), ui("MeasurementDetails", "ECG")}));
        QCOMPARE(seriesNames(gForce),
                 QStringList({ui("MeasurementDetails", "X"), ui("MeasurementDetails", "Y"),
                              ui("MeasurementDetails", "Z")}));
        QCOMPARE(seriesNames(ecg),
                 QStringList({ui("MeasurementDetails", "Channel 1"), ui("MeasurementDetails", "Channel 2"),
                              ui("MeasurementDetails", "Channel 3")}));
        for (QQuickItem *view : {gForce, ecg}) {
            QTRY_VERIFY2(cutOff(view).isEmpty(), qPrintable(cutOff(view)));
            QVERIFY2(plotAreaHeight(view) >= 80, qPrintable(QString::number(plotAreaHeight(view))));
        }
        const qreal shared = plotAreaHeight(ecg);

        QList<QQuickItem *> collapse;
        ScreenDriver::collect(gForce, QStringLiteral("expandPlotButton"), collapse);
        QCOMPARE(collapse.size(), 1);
        QVERIFY(driver().click(collapse.first()));
        QTRY_VERIFY(!gForce->property("expanded").toBool());
        QTRY_VERIFY2(plotAreaHeight(ecg) > shared * 1.5, qPrintable(QString::number(plotAreaHeight(ecg))));
        QTRY_VERIFY2(cutOff(ecg).isEmpty(), qPrintable(cutOff(ecg)));
        QVERIFY(allDrawn(ecgPlotPoints()));
        step("g_force_collapsed");
        QVERIFY(driver().click(collapse.first()));
        QTRY_VERIFY(gForce->property("expanded").toBool());
        QTRY_VERIFY2(cutOff(ecg).isEmpty(), qPrintable(cutOff(ecg)));
    }

    // Stop ends the shirt's stream and the publication; what the subscriber received is what the
    // measurement holds.
    void stopEndsBoth()
    {
        LiveController *live = qobject_cast<LiveController *>(m_root->guiManager()
                                                                  ->engine()
                                                                  ->rootContext()
                                                                  ->contextProperty("liveController")
                                                                  .value<QObject *>());
        QVERIFY(live && live->isStreaming());
        devsimCommandLog(m_devsim, m_shirtSerial);
        QSignalSpy published(publisher(), &LiveStreamPublisher::streamStopped);
        QVERIFY(trigger("stopAction"));
        QVERIFY(published.wait(10000));
        // Each stream-off command goes to the shirt once.
        const quint64 shirtId = idFromHexString(m_shirtSerial);
        QTRY_VERIFY_WITH_TIMEOUT(live->scheduledList(shirtId).isEmpty() &&
                                     live->activeList(shirtId).isEmpty(),
                                 korvanTestTimeout(10000));
        QStringList stopFrames;
        for (const QString &frame : devsimCommandLog(m_devsim, m_shirtSerial))
            if (frame.startsWith(QStringLiteral("<SetFeature>")))
                stopFrames << frame;
        QVERIFY(!stopFrames.isEmpty());
        QStringList once = stopFrames;
        once.removeDuplicates();
        QVERIFY2(once == stopFrames, qPrintable(stopFrames.join(", ")));
        // The plot keeps what was streamed.
        QVERIFY(allDrawn(ecgPlotPoints()));
        QVERIFY(!live->isStreaming());
        QVERIFY(!publisher()->isStreaming());
        QVERIFY2(publisher()->lastError().isEmpty(), qPrintable(publisher()->lastError()));
        // The shirt's answers to the stop are in: no samples arrive any more.
        const quint32 counted = ecgTrack(0)->getNumberOfSamples();
        QTRY_VERIFY_WITH_TIMEOUT(m_subscriber->received().value(topicOf(0)).size() > 0, 5000);
        const auto received = m_subscriber->received();
        for (int channel = 0; channel < 3; ++channel)
            QCOMPARE(received.value(topicOf(channel)), samplesOf(ecgTrack(channel)));
        QCOMPARE(ecgTrack(0)->getNumberOfSamples(), counted);
        QVERIFY2(m_subscriber->faults().isEmpty(), qPrintable(m_subscriber->faults().join('\n')));
        step("stopped");
    }

    // Export writes the measurement's CSV under the session's exports folder, with the ECG columns,
    // and says so once all of it is written: where the files are, until the user has read it.
    void exportWritesTheCsv()
    {
        const QString folder = KorvanHelper::instance()->getExportsPath();
        // The export writes one file per device, on other threads: wait for all of them, not the first.
        QSignalSpy done(shirt()->measurement(), &Measurement::allExportsDone);
        QVERIFY(trigger("exportAction"));
        QVERIFY(done.wait(korvanTestTimeout(20000)));
        QTRY_VERIFY(driver().shown("exportReportDialog"));
        const QString wrong = exportreport::namesWhereTheFilesAre(driver(), folder);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QStringList files = exportreport::csvFilesBelow(folder);
        QTRY_VERIFY(!driver().shown("dialogIO"));
        // The shirt's file: one row per sample number, the three channels as columns.
        QByteArray shirtCsv;
        for (const QString &path : qAsConst(files)) {
            QFile csv(path);
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QByteArray text = csv.readAll();
            if (text.contains("ECG Channel1 [mv]"))
                shirtCsv = text;
        }
        QVERIFY2(!shirtCsv.isEmpty(), qPrintable(files.join(' ')));
        const QList<QByteArray> lines = shirtCsv.split('\n');
        int header = -1;
        for (int i = 0; i < lines.size() && header < 0; ++i)
            if (lines.at(i).contains("ECG Channel3 [mv]"))
                header = i;
        int rows = 0;
        for (int i = header + 1; i < lines.size(); ++i)
            rows += lines.at(i).trimmed().isEmpty() ? 0 : 1;
        // The export writes every stored sample of the shirt, one row each: the rows are bounded by
        // what is stored, not by the wall-clock stop (the stream's last samples may arrive after it).
        Measurement *m = shirt()->measurement();
        QVERIFY(m->getStopTime() > m->getStartTime());
        const int expected = samplesOf(ecgTrack(0)).size();
        QVERIFY(expected > 250);
        QCOMPARE(rows, expected);
        step("exported");
        QVERIFY(exportreport::close(driver()));
    }

    // An export that cannot write its files says that it failed, and names no folder.
    void failedExportSaysSo()
    {
        const QString folder = QDir::cleanPath(KorvanHelper::instance()->getExportsPath());
        const QString kept = folder + QStringLiteral("_kept");
        QVERIFY(QDir().rename(folder, kept));
        {
            // A file where the exports folder should be: no export file can be made.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy done(shirt()->measurement(), &Measurement::allExportsDone);
        QVERIFY(trigger("exportAction"));
        QVERIFY(done.wait(korvanTestTimeout(20000)));
        QTRY_VERIFY(driver().shown("exportReportDialog"));
        const QString text = exportreport::text(driver());
        QVERIFY2(text.startsWith(ui("MeasurementExport", "Export failed for: %1").arg(QString())),
                 qPrintable(text));
        QVERIFY2(exportreport::folder(driver()).isEmpty(), qPrintable(text));
        QVERIFY(!driver().object("exportReportDialog")->property("succeeded").toBool());
        // Each file that could not be made is logged.
        const QStringList warnings = WarningCollector::take();
        QVERIFY(!warnings.isEmpty());
        for (const QString &warning : warnings)
            QVERIFY2(warning.contains(folder), qPrintable(warning));
        step("export_failed");
        // Why each file failed stays above it until closed; the report is there below.
        QTRY_VERIFY(driver().shown("hubErrorDialog"));
        for (int i = 0; i < 4 && driver().shown("hubErrorDialog"); ++i) {
            QVERIFY2(driver().object("hubErrorDialog")->property("text").toString().contains(folder),
                     qPrintable(driver().object("hubErrorDialog")->property("text").toString()));
            QVERIFY(driver().clickIn("hubErrorDialog", "positiveButton"));
            QTest::qWait(300);
        }
        QTRY_VERIFY(!driver().shown("hubErrorDialog"));
        QVERIFY(driver().shown("exportReportDialog"));
        QVERIFY(exportreport::close(driver()));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(kept, folder));
    }

    // A second Start streams into the same measurement after what it holds: the shirt counts from 0
    // again, and its new samples are stored from one past the newest stored sample on, equal to the
    // shirt's own samples from 0; the first stream's samples stay, and the subscriber again
    // receives what the measurement holds. The ECG plot follows the new samples, however long the
    // pause between the streams was.
    void secondStartContinuesAfterStored()
    {
        Measurement *m = shirt()->measurement();
        QVERIFY(m);
        QVector<MqttSubscriber::Samples> before;
        quint32 newest = 0;
        for (int channel = 0; channel < 3; ++channel) {
            before << samplesOf(ecgTrack(channel));
            QVERIFY(!before.last().isEmpty());
            newest = qMax(newest, before.last().lastKey());
        }
        // As after an hour between Stop and Start: the first stream began an hour earlier.
        m->setStartTime(m->getStartTime().addSecs(-3600));
        QSignalSpy published(publisher(), &LiveStreamPublisher::streamStopped);
        QVERIFY(trigger("startAction"));
        QTRY_VERIFY_WITH_TIMEOUT(publisher()->isStreaming(), 10000);
        QCOMPARE(shirt()->measurement(), m);
        for (int channel = 0; channel < 3; ++channel)
            QTRY_VERIFY_WITH_TIMEOUT(ecgTrack(channel)->getMaxSampleNumber() > newest + 250, 20000);
        // The plot's window holds samples of this stream, and draws them.
        QTRY_VERIFY2(ecgWindow().first <= ecgTrack(0)->getMaxSampleNumber() &&
                         ecgWindow().second > newest + 250,
                     qPrintable(QStringLiteral("window %1 to %2, stored up to %3")
                                    .arg(ecgWindow().first)
                                    .arg(ecgWindow().second)
                                    .arg(ecgTrack(0)->getMaxSampleNumber())));
        QTRY_VERIFY2(allDrawn(ecgPlotPoints()), qPrintable(QString::number(ecgPlotPoints().size())));
        step("second_start_streaming");
        QVERIFY(trigger("stopAction"));
        QVERIFY(published.wait(10000));

        const quint64 seed = idFromHexString(m_shirtSerial);
        const auto received = m_subscriber->received();
        for (int channel = 0; channel < 3; ++channel) {
            const quint16 id = quint16(Track::CC_ECG_CHANNEL_1 + channel);
            const MqttSubscriber::Samples stored = samplesOf(ecgTrack(channel));
            for (auto it = before[channel].cbegin(); it != before[channel].cend(); ++it)
                QCOMPARE(stored.value(it.key()), it.value());
            int added = 0;
            for (auto it = stored.upperBound(newest); it != stored.cend(); ++it, ++added) {
                const double expected =
                    devsim::SimCardioShirt::ecgCounts(seed, id, it.key() - newest - 1) * kMillivoltsPerCount;
                QVERIFY2(qAbs(it.value() - expected) < 1e-9,
                         qPrintable(QStringLiteral("channel %1 sample %2").arg(channel + 1).arg(it.key())));
            }
            QVERIFY(added > 250);
            QCOMPARE(stored.size(), before[channel].size() + added);
            QCOMPARE(received.value(topicOf(channel)), stored);
        }
        QVERIFY2(m_subscriber->faults().isEmpty(), qPrintable(m_subscriber->faults().join('\n')));
        step("second_start");
    }
};

int main(int argc, char *argv[])
{
    // The plots draw with OpenGL.
    return runRoad<TestPulsikRoad>(argc, argv, roadScreen(), true);
}

#include "e2e_pulsikroad.moc"
