// The data-logger edition driven through its screens across a restart: the root object in this
// process on a virtual X display and two simulated data loggers on pseudo-terminals. A measurement
// of chosen tracks is started on both, counted while it records, stopped and uploaded; the list and
// the measurement page show the recorded tracks by sensor. The root object is then torn down and
// made again on the same data folder: the same measurement shows the same icons, its export writes
// exactly the chosen tracks, and a delete asks and keeps the data when cancelled. Every step
// leaves a screenshot under build/artifacts and passes the layout check; any QML warning fails
// the run, and in another language any English left on the screens.
#include "devicemanager.h"
#include "devsimcontrol.h"
#include "edition.h"
#include "editions.h"
#include "exportreport.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "languagecheck.h"
#include "layoutcheck.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "noadaptersocket.h"
#include "notificationhub.h"
#include "pebblodevice.h"
#include "plotterbackend.h"
#include "roadstart.h"
#include "roadstep.h"
#include "screendriver.h"
#include "settingsdefaults.h"
#include "testenvironment.h"
#include "testlanguage.h"
#include "timescale.h"
#include "track.h"
#include "tracktypeinfo.h"
#include "uitext.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTranslator>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

QT_CHARTS_USE_NAMESPACE

using uitext::testLanguage;
using uitext::ui;

namespace {

const QString kName = QStringLiteral("Bench walk");
// The device clock runs this long between start and stop: the recording holds as many seconds.
constexpr int kRecordedSeconds = 40;

// What the road ticks: two motion sensor tracks and both of the air sensor's, not the gyroscope.
// The tracks each choice sets up, and the icon the screens show for its sensor.
struct Choice
{
    const char *checkBox;
    QList<int> tracks;
    const char *icon;
};
const QList<Choice> &choices()
{
    static const QList<Choice> list{
        {"accCheck",
         {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW},
         "sensor/accelerometer"},
        {"magCheck",
         {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW},
         "sensor/compass"},
        {"pressureCheck", {Track::MS5637_PRESS, Track::MS5637_ASL}, "sensor/barometer"},
        {"temperatureCheck", {Track::MS5637_TEMP}, "sensor/temperature"},
    };
    return list;
}
QStringList chosenIcons()
{
    QStringList icons;
    for (const Choice &choice : choices())
        icons << QString::fromLatin1(choice.icon);
    return icons;
}
QList<int> chosenTracks()
{
    QList<int> tracks;
    for (const Choice &choice : choices())
        tracks += choice.tracks;
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

} // namespace

class TestNembaRoad : public QObject
{
    Q_OBJECT

    QProcess m_devsim;
    QTemporaryDir m_ptyDir;
    QStringList m_serials;
    std::unique_ptr<Korvan> m_root;
    QTranslator m_translator;
    std::unique_ptr<LanguageCheck> m_languageCheck;
    int m_step = 0;
    QStringList m_listIconsBefore;
    QStringList m_pageIconsBefore;
    QStringList m_deviceStatesBefore;
    quint64 m_measurementId = 0;
    // A third device, plugged in only while the measurement records: never one of its devices.
    QString m_latecomer;

    QQuickWindow *window() const { return mainWindow(*m_root); }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QQuickItem *item(const QString &name) const { return driver().item(name); }
    QObject *object(const QString &name) const { return driver().object(name); }
    bool shown(const QString &name) const { return driver().shown(name); }
    template <typename Condition> bool clickUntil(const QString &name, Condition condition) const
    {
        return driver().clickUntil(name, condition);
    }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }
    QObject *page() const { return object(QStringLiteral("nembaMeasurementPage")); }
    Measurement *activeMeasurement() const
    {
        QObject *details = page();
        return details
                   ? qobject_cast<Measurement *>(details->property("activeMeasurement").value<QObject *>())
                   : nullptr;
    }
    bool checked(const QString &name) const
    {
        QQuickItem *box = item(name);
        return box && box->property("checked").toBool();
    }
    bool setChecked(const QString &name, bool value)
    {
        return checked(name) == value || clickUntil(name, [&] { return checked(name) == value; });
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    bool openTab(int index)
    {
        return clickUntil(QStringLiteral("tab%1").arg(index),
                          [&] { return item("tabBar")->property("currentIndex").toInt() == index; });
    }

    // The icons shown under `root`, in order.
    static QStringList iconsIn(QQuickItem *root)
    {
        QList<QQuickItem *> icons;
        if (root)
            ScreenDriver::collect(root, QStringLiteral("trackIcon"), icons);
        QStringList names;
        for (QQuickItem *icon : qAsConst(icons))
            if (icon->isVisible())
                names << icon->property("name").toString();
        return names;
    }
    // The labels of the page's device rows, sorted.
    QStringList deviceLabels() const
    {
        QList<QQuickItem *> labels;
        ScreenDriver::collect(item(QStringLiteral("kitDeviceList")), QStringLiteral("deviceLabel"), labels);
        QStringList texts;
        for (QQuickItem *label : qAsConst(labels))
            if (label->isVisible())
                texts << label->property("text").toString();
        texts.sort();
        return texts;
    }
    // What the page's device rows say of each device's state, in the order of their labels.
    QStringList deviceStates() const
    {
        QList<QQuickItem *> labels, states;
        ScreenDriver::collect(item(QStringLiteral("kitDeviceList")), QStringLiteral("deviceLabel"), labels);
        ScreenDriver::collect(item(QStringLiteral("kitDeviceList")), QStringLiteral("deviceStateLabel"),
                              states);
        QMap<QString, QString> byLabel;
        for (int i = 0; i < labels.size() && i < states.size(); ++i)
            if (labels.at(i)->isVisible())
                byLabel.insert(labels.at(i)->property("text").toString(),
                               states.at(i)->property("text").toString());
        return byLabel.values();
    }
    QStringList listIcons() const { return iconsIn(item("measurementRow_" + kName)); }
    QStringList pageIcons() const { return iconsIn(item(QStringLiteral("trackIconsRow"))); }

    // A picture of the step (the runs on other screens and in other languages keep theirs apart),
    // every window's layout checked and, in another language, no English left on them.
    void step(const QString &name)
    {
        QTest::qWait(200);
        // Qt's Bluetooth backend says so once a link for a known address is made on a machine
        // without BlueZ (as this one): a note about the machine, not about the screens.
        WarningCollector::warnings().removeAll(
            QStringLiteral("Cannot find a running Bluez. Please check the Bluez installation."));
        QString variant = qEnvironmentVariable("KORVAN_TEST_SCREEN");
        if (m_languageCheck)
            variant += QLatin1Char('_') + testLanguage();
        checkRoadStep(window(), variant.isEmpty() ? QStringLiteral("nemba_road") : "nemba_road_" + variant,
                      ++m_step, name);
        QTRY_VERIFY_WITH_TIMEOUT(LayoutCheck::settled(), 20000);
        const QStringList problems = LayoutCheck::checkAllWindows();
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n") + problems.join('\n')));
        if (m_languageCheck) {
            const QStringList english = m_languageCheck->checkAllWindows();
            QVERIFY2(english.isEmpty(), qPrintable(name + QStringLiteral(":\n") + english.join('\n')));
        }
    }

    void startRoot()
    {
        registerEditions();
        m_root = std::make_unique<Korvan>();
        QVERIFY(showMainWindow(*m_root));
        // The lists are read from disk in the background once the window is there.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    PebbloDevice *device(const QString &serial) const
    {
        return m_root->deviceManager()->getDevice(idFromHexString(serial));
    }
    void devicesOnline()
    {
        for (const QString &serial : qAsConst(m_serials))
            QTRY_VERIFY_WITH_TIMEOUT(device(serial) && device(serial)->isOnline(), 30000);
    }

    // Opens the road's measurement from the list and waits until its data is loaded.
    void openFromList()
    {
        QVERIFY(openTab(0));
        QTRY_VERIFY_WITH_TIMEOUT(item("measurementRow_" + kName), 20000);
        QVERIFY(clickUntil("measurementRow_" + kName, [&] { return page() != nullptr; }));
        QTRY_VERIFY(activeMeasurement());
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 30000);
    }
    void backToList()
    {
        QVERIFY(clickUntil("backButton", [&] { return !page(); }));
        QTRY_VERIFY(item("measurementsList") && item("measurementsList")->isVisible());
    }

private slots:
    void initTestCase()
    {
        m_serials = startRoadDevices(
            m_devsim,
            {"--count", "3", "--recorder", "--variant", "D8RU", "--pty-dir", m_ptyDir.filePath("pty")}, 3);
        QCOMPARE(m_serials.size(), 3);
        m_latecomer = m_serials.takeLast();
        QVERIFY(
            devsimControl(m_devsim, "unplug " + m_latecomer, "unplugged").join(' ').contains(m_latecomer));

        BtSocket::setFactory([] { return new NoAdapterSocket(); });
        TimeScale::setFactor(0.01);
        // The editions bring their settings' defaults and forced values.
        registerEditions();
        writeStartupSettings(QStringLiteral("NEMBA"));
        QCOMPARE(Edition::loadFromSettings().id(), Edition::Nemba);
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting("ExpertMode", "true");
        helper->setSetting("Gui/GuiShowSplashScreen", false);
        helper->setSetting("Gui/GuiShowWelcomeScreen", "false");
        helper->setSetting("CloudSync/Enabled", "false");
        helper->setSetting("Network/WifiReceiverActive", false);
        helper->setSetting("Network/HostAnnouncerActive", false);
        if (testLanguage() != QLatin1String("en")) {
            // The measurement's name, the product's, the default session's folder and the
            // devices' serials are the user's and the devices', in no language.
            m_languageCheck = useTestLanguage(m_translator, QStringLiteral(KORVAN_CATALOGUE_DIR),
                                              QStringList{kName, helper->nameHostSoftware(), "Storage"}
                                                  << m_serials << m_latecomer);
            QVERIFY(m_languageCheck);
        }
        WarningCollector::install();
        startRoot();
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        stopProgram(m_devsim);
        BtSocket::setFactory(nullptr);
    }

    void devicesConnect()
    {
        devicesOnline();
        QVERIFY(openTab(1));
        QTRY_VERIFY(item("devicesList") && item("devicesList")->isVisible());
        step("devices");
    }

    // The new measurement's options: the road's tracks ticked, the gyroscope not.
    void newMeasurementWithChosenTracks()
    {
        QVERIFY(openTab(0));
        QVERIFY(clickUntil("newMeasurementButton", [&] { return page() != nullptr; }));
        QTRY_VERIFY(item("nembaMeasurementPage")->isVisible());
        QVERIFY(setChecked("gyroCheck", false));
        for (const Choice &choice : choices())
            QVERIFY2(setChecked(choice.checkBox, true), choice.checkBox);
        QQuickItem *name = item("measurementNameField");
        QVERIFY(name);
        name->forceActiveFocus();
        for (const QChar c : kName)
            QTest::keyClick(window(), c.toLatin1());
        QTRY_COMPARE(name->property("text").toString(), kName);
        step("new_measurement");
    }

    // Start sets both devices up; while they record the page counts both at once.
    void startCountsBothDevices()
    {
        auto *measurements = qobject_cast<QAbstractItemModel *>(contextObject("measurementsModel"));
        const int before = measurements->rowCount();
        QVERIFY(clickUntil("startMeasurementButton", [&] { return activeMeasurement() != nullptr; }));
        QTRY_COMPARE(measurements->rowCount(), before + 1);
        m_measurementId = activeMeasurement()->getId();
        for (const QString &serial : qAsConst(m_serials))
            QTRY_COMPARE_WITH_TIMEOUT(int(device(serial)->getState()), int(PebbloDevice::STATE_RUNNING),
                                      20000);
        QTRY_COMPARE(page()->property("recordingStatus").toInt(), int(Measurement::STATUS_COMPLETELY));
        QTRY_COMPARE(textOf("devicesCountValue"), QStringLiteral("2"));
        QCOMPARE(pageIcons(), chosenIcons());
        QStringList labels;
        for (const QString &serial : qAsConst(m_serials))
            labels << device(serial)->getLabel();
        labels.sort();
        QTRY_COMPARE(deviceLabels(), labels);
        step("recording");

        // A device plugged in while the measurement records is listed with the connected devices,
        // not with the measurement's.
        QVERIFY(devsimControl(m_devsim, "plug " + m_latecomer, m_latecomer).join(' ').contains(m_latecomer));
        QTRY_VERIFY_WITH_TIMEOUT(device(m_latecomer) && device(m_latecomer)->isOnline(), 30000);
        QVERIFY(!labels.contains(device(m_latecomer)->getLabel()));
        step("recording_latecomer_plugged");
        QCOMPARE(deviceLabels(), labels);
        QCOMPARE(textOf("devicesCountValue"), QStringLiteral("2"));
    }

    // The devices record for a while by their own clocks; Stop ends it on both.
    void stopEndsRecording()
    {
        for (const QString &serial : qAsConst(m_serials)) {
            const QStringList answer = devsimControl(
                m_devsim, QStringLiteral("advance %1 %2").arg(serial).arg(kRecordedSeconds), "advanced");
            QVERIFY2(!answer.isEmpty() && answer.last().startsWith("advanced"),
                     qPrintable(answer.join('\n')));
        }
        QVERIFY(clickUntil("stopTile", [&] {
            return page()->property("stoppedStatus").toInt() == Measurement::STATUS_COMPLETELY;
        }));
        for (const QString &serial : qAsConst(m_serials))
            QTRY_COMPARE_WITH_TIMEOUT(int(device(serial)->getState()), int(PebbloDevice::STATE_IDLE), 20000);
        QTRY_COMPARE(textOf("devicesCountValue"), QStringLiteral("2"));
        step("stopped");
    }

    // Upload reads both recordings; while bytes move the dialog tells a speed above 0.
    void uploadShowsItsSpeed()
    {
        QStringList speeds;
        QObject *dialog = object("dialogIO");
        QVERIFY(dialog);
        const auto connection = connect(NotificationHub::instance(), &NotificationHub::progressUpload, this,
                                        [&](const QString &, double progress, double) {
                                            if (progress > 0 && progress < 1)
                                                speeds << dialog->property("taskProgressContent").toString();
                                        });
        QSignalSpy finished(m_root->uploadController(), &UploadController::uploadsFinished);
        QVERIFY(clickUntil("uploadTile", [&] { return shown("dialogIO"); }));
        QVERIFY(finished.wait(korvanTestTimeout(120000)));
        disconnect(connection);
        QCOMPARE(finished.first().at(0).toInt(), int(UploadController::UploadComplete));
        QVERIFY(!speeds.isEmpty());
        // "Speed: 12 kB/s" or "Speed: 1.20 MB/s" in the screens' language.
        const QRegularExpression figure(QRegularExpression::escape(ui("EditionWindow", "Speed: ")) +
                                        QStringLiteral("([0-9.]+) (kB|MB)/s"));
        for (const QString &text : qAsConst(speeds)) {
            const QRegularExpressionMatch match = figure.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            QVERIFY2(match.captured(1).toDouble() > 0, qPrintable(speeds.join(", ")));
        }
        step("uploaded");
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        QTRY_COMPARE(page()->property("uploadedStatus").toInt(), int(Measurement::STATUS_COMPLETELY));
        // Every chosen track is stored for both devices, and no other.
        Measurement *m = activeMeasurement();
        for (const QString &serial : qAsConst(m_serials)) {
            QStringList expected;
            for (int id : chosenTracks())
                expected << QString::number(id);
            QCOMPARE(m->getTrackIDsForDevice(serial), expected);
        }
        QCOMPARE(pageIcons(), chosenIcons());
        m_pageIconsBefore = pageIcons();
        const QString idle = ui("KorvanHelper", "Idle");
        QTRY_COMPARE(deviceStates(), QStringList({idle, idle}));
        m_deviceStatesBefore = deviceStates();
        step("page_after_upload");
    }

    // The list shows the measurement with its devices and the icons of its sensors.
    void listShowsTheTracks()
    {
        backToList();
        QTRY_VERIFY(item("measurementRow_" + kName));
        QTRY_COMPARE(listIcons(), chosenIcons());
        m_listIconsBefore = listIcons();
        step("list");
    }

    // A new root object on the same data folder: the list and the page show the same icons.
    void restartShowsTheSameTracks()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 10000);
        m_root.reset();
        startRoot();
        devicesOnline();
        QVERIFY(openTab(0));
        QTRY_VERIFY_WITH_TIMEOUT(item("measurementRow_" + kName), 20000);
        QTRY_COMPARE(listIcons(), m_listIconsBefore);
        step("restarted_list");
        openFromList();
        QCOMPARE(activeMeasurement()->getId(), m_measurementId);
        QTRY_COMPARE(pageIcons(), m_pageIconsBefore);
        QTRY_COMPARE(textOf("devicesCountValue"), QStringLiteral("2"));
        // The devices are connected as before: their rows say so, not what was stored of them.
        QTRY_COMPARE(deviceStates(), m_deviceStatesBefore);
        step("restarted_page");
    }

    // The shared export dialog offers the recorded tracks, and writes a file for each of them
    // and each device, nothing else; its end names the folder that holds them.
    void exportWritesTheChosenTracks()
    {
        const QString dialog = QStringLiteral("exportMeasurementDialog");
        QVERIFY(clickUntil("exportTile", [&] { return shown(dialog); }));
        QTRY_VERIFY(object(dialog)->property("opened").toBool());
        // One file per track and device.
        const auto isChecked = [&](const QString &name) {
            return driver().itemIn(dialog, name)->property("checked").toBool();
        };
        for (const auto &box : {qMakePair(QStringLiteral("exportSeparateFiles"), true),
                                qMakePair(QStringLiteral("exportSingleFile"), false)})
            QVERIFY(isChecked(box.first) == box.second ||
                    clickUntil(box.first, [&] { return isChecked(box.first) == box.second; }));
        // The tracks to choose from, unfolded: the recorded ones, all ticked; one is then left out.
        QList<QQuickItem *> expanders;
        ScreenDriver::collect(driver().itemIn(dialog, "exportTracksSection"), QStringLiteral("expandButton"),
                              expanders);
        QCOMPARE(expanders.size(), 1);
        QQuickItem *firstBox =
            driver().itemIn(dialog, QStringLiteral("exportTrack%1").arg(chosenTracks().first()));
        QVERIFY(firstBox);
        for (int i = 0; i < 5 && !firstBox->isVisible(); ++i) {
            QVERIFY(driver().click(expanders.first()));
            // Checked below, after the last try.
            (void)QTest::qWaitFor([&] { return firstBox->isVisible(); }, 2000);
        }
        QVERIFY(firstBox->isVisible());
        QStringList offered;
        const QRegularExpression trackBox(QStringLiteral("^exportTrack[0-9]+$"));
        std::vector<QQuickItem *> open{driver().itemIn(dialog, "exportTracksSection")};
        while (!open.empty()) {
            QQuickItem *at = open.back();
            open.pop_back();
            if (trackBox.match(at->objectName()).hasMatch() && at->isVisible())
                offered << at->objectName();
            for (QQuickItem *child : at->childItems())
                open.push_back(child);
        }
        QStringList expectedBoxes;
        for (int id : chosenTracks()) {
            expectedBoxes << QStringLiteral("exportTrack%1").arg(id);
            QVERIFY(driver().itemIn(dialog, expectedBoxes.last())->property("checked").toBool());
        }
        offered.sort();
        expectedBoxes.sort();
        QCOMPARE(offered, expectedBoxes);
        const QString leftOut = QStringLiteral("exportTrack%1").arg(Track::MS5637_TEMP);
        QVERIFY(clickUntil(leftOut,
                           [&] { return !driver().itemIn(dialog, leftOut)->property("checked").toBool(); }));
        step("export");
        const QString folder = KorvanHelper::instance()->getExportsPath();
        QDir(folder).removeRecursively();
        QSignalSpy done(activeMeasurement(), &Measurement::allExportsDone);
        QVERIFY(driver().clickIn(dialog, "positiveButton"));
        QVERIFY(done.wait(korvanTestTimeout(60000)));
        QStringList files;
        QDirIterator it(folder, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        files.sort();
        QStringList expected;
        for (const QString &serial : qAsConst(m_serials))
            for (int id : chosenTracks())
                if (id != Track::MS5637_TEMP)
                    expected << QStringLiteral("_%1_%2.csv")
                                    .arg(serial.toUpper(), TrackTypeInfo::forTrackId(id).shortName);
        QCOMPARE(files.size(), expected.size());
        for (const QString &ending : qAsConst(expected)) {
            bool found = false;
            for (const QString &file : qAsConst(files))
                found = found || file.endsWith(ending, Qt::CaseInsensitive);
            QVERIFY2(found, qPrintable(ending + QStringLiteral(" among ") + files.join(' ')));
        }
        // Each file holds its track's samples of the whole recording at the track's rate, and the
        // magnetometer reads the earth's field: tens of uT, not the sensor's whole range.
        QDirIterator written(folder, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
        while (written.hasNext()) {
            QFile file(written.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            int header = -1;
            for (int i = 0; i < lines.size() && header < 0; ++i)
                header = lines.at(i).startsWith("SampleNr") ? i : -1;
            QVERIFY2(header >= 0, qPrintable(file.fileName()));
            QList<double> values;
            for (int i = header + 1; i < lines.size(); ++i) {
                const QList<QByteArray> cells =
                    lines.at(i).trimmed().split(lines.at(header).contains('\t') ? '\t' : ',');
                if (cells.size() >= 4)
                    values << cells.at(3).toDouble();
            }
            const QString name = QFileInfo(file).fileName();
            // 200 Hz: the accelerometer every sample, the magnetometer every second, the air sensor
            // once a second; the host's stop comes a little after the devices' recorded seconds.
            const int perSecond = name.contains("_Acc") ? 200 : name.contains("_Mag") ? 100 : 1;
            QVERIFY2(values.size() >= kRecordedSeconds * perSecond &&
                         values.size() <= (kRecordedSeconds + 10) * perSecond,
                     qPrintable(QStringLiteral("%1: %2 rows").arg(name).arg(values.size())));
            if (name.contains("_Mag")) {
                const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
                QVERIFY2(*low > -100 && *high < 100 && *high - *low > 10,
                         qPrintable(QStringLiteral("%1: %2 to %3 uT").arg(name).arg(*low).arg(*high)));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 20000);
        // Once every file is written the export says where they are, until the user has read it.
        QTRY_VERIFY(shown("exportReportDialog"));
        const QString wrong = exportreport::namesWhereTheFilesAre(driver(), folder);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        step("exported");
        QVERIFY(exportreport::close(driver()));
    }

    // Opens the plot page of the device in the kit's row and waits for its plot chooser; the chosen
    // plots are added, and the chooser closed with Done.
    bool plotDevice(int row, const QList<int> &plots)
    {
        QList<QQuickItem *> eyes;
        const bool clickable = QTest::qWaitFor(
            [&] {
                eyes.clear();
                ScreenDriver::collect(item(QStringLiteral("kitDeviceList")),
                                      QStringLiteral("plotDeviceButton"), eyes);
                return eyes.size() == 2 && ScreenDriver::clickable(eyes.at(row));
            },
            korvanTestTimeout(20000));
        if (!clickable || !driver().click(eyes.at(row)) ||
            !QTest::qWaitFor(
                [&] {
                    return shown("plotterChooser") && object("plotterChooser")->property("opened").toBool();
                },
                korvanTestTimeout(20000)))
            return false;
        for (int plot : plots)
            if (!driver().clickIn("plotterChooser", QStringLiteral("plotCard_%1").arg(plot)))
                return false;
        return driver().clickIn("plotterChooser", "positiveButton") &&
               QTest::qWaitFor([&] { return !shown("plotterChooser"); }, korvanTestTimeout(20000));
    }

    // The line series of the plot views shown, each with the view that draws it.
    QList<QPair<QQuickItem *, QXYSeries *>> plottedSeries() const
    {
        QList<QPair<QQuickItem *, QXYSeries *>> found;
        std::vector<QQuickItem *> open{window()->contentItem()};
        while (!open.empty()) {
            QQuickItem *at = open.back();
            open.pop_back();
            for (const QVariant &entry : at->property("seriesList").toList())
                if (auto *series = qobject_cast<QXYSeries *>(entry.value<QObject *>()))
                    found << qMakePair(at, series);
            for (QQuickItem *child : at->childItems())
                open.push_back(child);
        }
        return found;
    }

    // The magnetometer plot of a device, opened from its row: the earth's field, tens of uT, on an
    // axis scaled to what is drawn.
    void magnetometerPlot_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("first device") << 0;
        QTest::newRow("second device") << 1;
    }
    void magnetometerPlot()
    {
        QFETCH(int, row);
        QVERIFY(plotDevice(row, {int(PlotterBackend::KxyzMagLineSeries)}));
        // The raw axes' series, once they hold the stored samples.
        const QStringList rawNames{ui("MagnetometerLineSeries", "Mag. Field X raw"),
                                   ui("MagnetometerLineSeries", "Mag. Field Y raw"),
                                   ui("MagnetometerLineSeries", "Mag. Field Z raw")};
        QList<QXYSeries *> raw;
        QQuickItem *view = nullptr;
        const auto findRaw = [&] {
            raw.clear();
            for (const auto &drawn : plottedSeries())
                if (rawNames.contains(drawn.second->name()) && drawn.second->count() > 0) {
                    raw << drawn.second;
                    view = drawn.first;
                }
            return raw.size() == 3;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findRaw(), 20000);
        // The plot is of the device whose row was clicked.
        const QString clicked = object("plotterPage")->property("deviceSerial").toString();
        QVERIFY(!clicked.isEmpty());
        QCOMPARE(view->property("deviceSerial").toString().toLower(), clicked.toLower());
        double low = 1e9, high = -1e9;
        for (QXYSeries *series : qAsConst(raw))
            for (const QPointF &point : series->pointsVector()) {
                low = qMin(low, point.y());
                high = qMax(high, point.y());
            }
        QVERIFY2(low > -100 && high < 100 && high - low > 10,
                 qPrintable(QStringLiteral("%1 to %2 uT").arg(low).arg(high)));
        const auto axes = raw.first()->attachedAxes();
        QValueAxis *axis = nullptr;
        for (QAbstractAxis *candidate : axes)
            if (candidate->orientation() == Qt::Vertical)
                axis = qobject_cast<QValueAxis *>(candidate);
        QVERIFY(axis);
        // Autoscaled: every drawn value on the axis, which is not much wider than they are.
        QTRY_VERIFY2(axis->min() <= low && axis->max() >= high &&
                         axis->max() - axis->min() < 1.5 * (high - low),
                     qPrintable(QStringLiteral("axis %1 to %2, values %3 to %4")
                                    .arg(axis->min())
                                    .arg(axis->max())
                                    .arg(low)
                                    .arg(high)));
        step(QStringLiteral("magnetometer_plot_%1").arg(row + 1));
        QVERIFY(
            clickUntil("backButton", [&] { return page() && item("nembaMeasurementPage")->isVisible(); }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 30000);
    }

    // The accelerometer's, the air sensor's and the temperature's plots of a device, opened from its
    // row together: each draws the stored samples, and its lines are named in the plot's legend (in
    // the screens' language: the step fails on a name left English).
    void sensorPlotsNameTheirLines()
    {
        QVERIFY(plotDevice(0, {int(PlotterBackend::KxyzAccLineSeries),
                               int(PlotterBackend::KAirPressureSeries), int(PlotterBackend::KTemperature)}));
        // Every plot's lines hold the stored samples: three accelerometer axes, pressure and height,
        // temperature.
        const auto filledLines = [&] {
            int filled = 0;
            for (const auto &drawn : plottedSeries())
                filled += drawn.second->count() > 0 ? 1 : 0;
            return filled;
        };
        QTRY_VERIFY_WITH_TIMEOUT(filledLines() >= 6, 20000);
        step("sensor_plots");
        QVERIFY(
            clickUntil("backButton", [&] { return page() && item("nembaMeasurementPage")->isVisible(); }));
        QTRY_VERIFY_WITH_TIMEOUT(!shown("dialogIO"), 30000);
    }

    // Delete asks first; Cancel keeps the measurement listed and its files on disk.
    void deleteAsksAndCancelKeeps()
    {
        backToList();
        const QString idText = idToHexString(m_measurementId);
        const auto stored = [&] {
            QStringList found;
            QDirIterator it(KorvanHelper::instance()->getDataPath(),
                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (path.contains(idText, Qt::CaseInsensitive))
                    found << path;
            }
            return found;
        };
        const QStringList before = stored();
        QVERIFY2(!before.isEmpty(), qPrintable(idText));
        QList<QQuickItem *> buttons;
        ScreenDriver::collect(item("measurementRow_" + kName), QStringLiteral("deleteMeasurementButton"),
                              buttons);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(driver().click(buttons.first()));
        QTRY_VERIFY(shown("deleteMeasurementDialog"));
        QTRY_VERIFY(object("deleteMeasurementDialog")->property("opened").toBool());
        step("delete_asks");
        QVERIFY(driver().clickIn("deleteMeasurementDialog", "negativeButton"));
        QTRY_VERIFY(!shown("deleteMeasurementDialog"));
        QVERIFY(item("measurementRow_" + kName));
        QCOMPARE(qobject_cast<QAbstractItemModel *>(contextObject("measurementsModel"))->rowCount(), 1);
        QCOMPARE(stored(), before);
        step("delete_cancelled");
    }
};

int main(int argc, char *argv[])
{
    // The plots draw with OpenGL.
    return runRoad<TestNembaRoad>(argc, argv, roadScreen(), true);
}

#include "e2e_nembaroad.moc"
