// The plotter page with a stored measurement, driven through its QML: open
// it, add an accelerometer line view, zoom with the bottom bar's button and
// close the view with its own button. Each step leaves a screenshot under
// build/artifacts (checked not blank); any QML warning fails the test.
#include "edition.h"
#include "guimanager.h"
#include "korvanhelper.h"
#include "layoutcheck.h"
#include "plotfixture.h"
#include "plotpagewindow.h"
#include "plotterbackend.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "velorkit.h"
#include "velortracks.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace QtCharts;

namespace {

// The page under test in a plain window. The id commonScripts matters: QML looks up a name in the
// contexts around a component, so the page finds the shared scripts under that name here.
// VisualisationWindow supplies the same name as a context property instead.
const char *kHarness = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Material 0.3
import "."
Window {
    width: 1200
    height: 800
    visible: true
    property alias page: plotPage
    Scripts { id: commonScripts }
    PlotterController {
        id: plotPage
        objectName: "plotterPage"
        anchors.fill: parent
    }
}
)";

// A count, not the last index: the samples run from 0 to kSamples - 1 = 19999, and that last index
// is what addRun, setMinMaxSampleNumber and the clamp in expectYAxisOnTheData use.
const int kSamples = 20000;

double accValue(int axis, quint32 n)
{
    // Each axis gets its own height and pace, so a mix-up of axes shows in the values: axis 0 is 1
    // * sin(n / 20), axis 2 is 3 * sin(n / 40). It depends on nothing but its arguments, so the
    // tests compute the expected points with the same function that filled the track.
    return (axis + 1) * std::sin(n / (20.0 + 10 * axis));
}

} // namespace

// The kit lookups the visualisation window makes, answered for one kit.
class KitLookup : public QObject
{
    Q_OBJECT
public:
    // The kits whose processing was reset, in order of the calls. visualisationWindow expects the
    // list to be still empty once the window is closed.
    QStringList resets;
    Q_INVOKABLE QString getKitAttributeQML(QString, int attribute)
    {
        // The kit's ID is ignored: whatever kit is asked for, the hip serial is the fixture's
        // device. That ties the window's selected kit to the tracks the test wrote, and the test
        // compares deviceSerial with it.
        return attribute == VelorKit::ATTR_HIP_SERIAL ? PlotFixture::serialText() : QStringLiteral("Kit A");
    }
    Q_INVOKABLE bool hasDataForTrack(QString, int) { return false; }
    Q_INVOKABLE void resetKitProcessed(QString kit) { resets << kit; }
};

// A VELOR kit model's statistics of a short recording, as the dashboard asks for them: 46 s and 14 s
// in heart-rate zones 1 and 2 (23 and 7 values of 2 s), a minute and a half of walking.
class KitStatistics : public KitLookup
{
    Q_OBJECT
public:
    // Wraps a plain number in the source/value object that the getters for age, weight, height and
    // heart rates return. It is a helper for C++ and not invokable from QML.
    static QJsonObject person(int value) { return {{"source", 0}, {"value", value}}; }
    Q_INVOKABLE QJsonObject getActivitiesSummary(QObject *, QString)
    {
        // Keys are numbers written as text, as JSON objects need. The activity time is in minutes:
        // 1.5 is the 90 s that dashboardLegendsTellTheSlices expects for walking, so change the
        // two together.
        const QJsonObject totals{{"0", 1.5}, {"1", 1.0}, {"4", 1.5}, {"22", 12.0}, {"29", 120.0}};
        return {{"data", QJsonObject{{"totals", totals}}},
                {"samples", QJsonObject{}},
                {"labels", QJsonObject{}},
                {"hrMinMax", QJsonObject{{"totals", QJsonObject{{"min", 70}, {"max", 120}}}}}};
    }
    Q_INVOKABLE QJsonObject getHourlyStats(QObject *, QString, int)
    {
        return {
            {"distances", QJsonObject{}}, {"hrValidRatio", QJsonObject{}}, {"activityRatio", QJsonObject{}}};
    }
    Q_INVOKABLE QJsonObject getHrHistogram(QObject *, QString, double, double) { return {}; }
    Q_INVOKABLE QJsonObject getHrZonesHistogram(QObject *, QString, double, double)
    {
        // Counts of 2-second values by zone, not seconds: 23 * 2 = 46 s in zone 1 and 7 * 2 = 14 s
        // in zone 2. The dashboard test waits for the 23 and then expects these seconds in the
        // legends.
        return {{"0", 0}, {"1", 23}, {"2", 7}, {"3", 0}, {"4", 0}, {"5", 0}};
    }
    Q_INVOKABLE QJsonObject getAge(QString) { return person(30); }
    Q_INVOKABLE QJsonObject getWeight(QString) { return person(80); }
    Q_INVOKABLE QJsonObject getHeight(QString) { return person(180); }
    Q_INVOKABLE QJsonObject getRestingHR(QString) { return person(50); }
    Q_INVOKABLE QJsonObject getMaxHR(QString) { return person(190); }
    Q_INVOKABLE double getREE(QString) { return 5.0; }
};

// The visualisation window of a kit of a fixture's measurement, as the kit list opens it.
struct VisualisationWindow
{
    // The backend works on the fixture's own controller, so the fixture must outlive this window.
    // The tests declare the fixture first, which makes it the last to be destroyed.
    explicit VisualisationWindow(PlotFixture &fixture) : backend(&fixture.controller) {}

    // Empty, or what went wrong.
    QString open(PlotFixture &fixture, QObject *kits)
    {
        GuiManager::prepareMaterial(&engine);
        // All context properties are set before the window's component is created. A binding that
        // meets an unknown name raises a ReferenceError warning, and cleanup() fails the test on
        // any warning.
        engine.rootContext()->setContextProperty(QStringLiteral("helper"), KorvanHelper::instance());
        engine.rootContext()->setContextProperty(QStringLiteral("plotterBackend"), &backend);
        // A null object, but a defined name: QML reads devModel as null instead of stumbling over
        // an unknown identifier.
        engine.rootContext()->setContextProperty(QStringLiteral("devModel"),
                                                 QVariant::fromValue<QObject *>(nullptr));
        engine.rootContext()->setContextProperty(QStringLiteral("selectedApp"), int(KorvanApp::VELOR));
        // The engine does not take ownership of a context property, so the caller keeps kits alive
        // as long as the window.
        engine.rootContext()->setContextProperty(QStringLiteral("kitInMeasurementModel"), kits);
        QQmlComponent scripts(&engine, QUrl(QStringLiteral("qrc:/qml/Scripts.qml")));
        // create() hands the object to the caller, so it is kept in a member: the window's QML
        // uses it for as long as it lives, well past the end of this method.
        commonScripts.reset(scripts.create());
        if (!commonScripts)
            return scripts.errorString();
        engine.rootContext()->setContextProperty(QStringLiteral("commonScripts"), commonScripts.get());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/Screens/VELOR/PlotterWindow.qml")));
        // Creation is split in two so that the measurement and the kit are set before
        // completeCreate() runs the bindings and the Component.onCompleted handlers. With a plain
        // create() those would first run without a measurement.
        window.reset(component.beginCreate(engine.rootContext()));
        if (!window)
            return component.errorString();
        window->setProperty("measurementObj", QVariant::fromValue<QObject *>(fixture.measurement));
        window->setProperty("selectedKitID", QStringLiteral("c0ffee"));
        component.completeCreate();
        // The root object is held as a plain QObject by window; quick is the same object seen as a
        // window, for showing, grabbing and walking its items. It owns nothing.
        quick = qobject_cast<QQuickWindow *>(window.get());
        if (!quick)
            return QStringLiteral("the window is no Qt Quick window");
        quick->show();
        return QString();
    }

    // The order of the members is the order of safe teardown reversed: the window goes first, then
    // the shared scripts, then the engine, and the backend last. QML objects must not outlive
    // their engine, and the engine's context still names the backend.
    PlotterBackend backend;
    QQmlEngine engine;
    std::unique_ptr<QObject> commonScripts;
    std::unique_ptr<QObject> window;
    QQuickWindow *quick = nullptr;
};

// The slots run in the order they stand in and share one page. openAddZoomRemove loads the
// measurement into it, and the later slots on m_page build on that. The last two slots open
// windows of their own, each with its own fixture. To run a single slot alone, mind what the
// earlier ones set up.
class TestPlotterPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlotFixture> m_fixture;
    // Declared after m_fixture, so it is destroyed before the fixture whose measurement the page
    // shows.
    PlotPageWindow m_plot;
    // Borrowed from m_plot in initTestCase; nothing here deletes it.
    QObject *m_page = nullptr;

    // Calls a JavaScript function of the page. Such functions take and return QVariant, whatever
    // the values inside. Pass at most four arguments, the size of the array below; the places left
    // empty are ignored by invokeMethod. An unknown function gives an invalid result and a Qt
    // warning, which cleanup() then reports.
    QVariant call(const char *function, const QVariantList &args = {})
    {
        QVariant result;
        // A QGenericArgument holds just the address of its value. That works because args[i]
        // refers to the element in the caller's list, which lives until the call has returned.
        QGenericArgument a[4];
        for (int i = 0; i < args.size(); ++i)
            a[i] = Q_ARG(QVariant, args[i]);
        QMetaObject::invokeMethod(m_page, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2], a[3]);
        return result;
    }

    // Searches the tree of QObject parents, while findNamed and findVisual walk the visual tree.
    // An item may hang in one and not in the other, so a search that finds nothing here can
    // succeed there.
    QQuickItem *findItem(const QString &name) const { return m_page->findChild<QQuickItem *>(name); }

    void click(QQuickItem *item)
    {
        // Clicks in the plotter page's window, not in a VisualisationWindow. The click is a real
        // mouse event at the item's centre in window coordinates, so an item lying on top there
        // receives it instead.
        auto *window = qobject_cast<QQuickWindow *>(m_plot.window.get());
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Keeps a screenshot of the step and checks that it shows more than a blank page.
    void screenshot(const QString &step, QQuickWindow *window = nullptr)
    {
        // The checks below return from this helper and not from the test that called it. A test
        // that must stop after a failed step asks QTest::currentTestFailed() afterwards, as
        // openAddZoomRemove does.
        if (!window)
            window = qobject_cast<QQuickWindow *>(m_plot.window.get());
        QTRY_VERIFY(window->isExposed());
        // Two frames after the step, so its charts are drawn at their laid-out size.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        // An idle scene draws nothing, so each awaited frame is asked for with update(); without
        // it frameSwapped might not come and the wait would run out.
        window->update();
        QTRY_VERIFY(frames.count() >= 1);
        window->update();
        QTRY_VERIFY(frames.count() >= 2);
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(artifactDir() + QStringLiteral("/plotter_") + step + QStringLiteral(".png")));
        QSet<QRgb> colours;
        // Every third pixel in both directions is enough to tell a drawn page from a blank one:
        // for an image of 1200 x 800 that is 400 * 267 = 106800 pixels instead of 960000.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(step + QStringLiteral(": too few colours")));
    }

    // The first item below root (in the visual tree) that has the property.
    static QQuickItem *findVisual(QQuickItem *root, const char *property)
    {
        // Depth first: a child is tested before its own children, and these before the next child.
        // The root itself is not tested. The property serves as the item's mark where no object
        // name is used, such as activityClasses for the detailed plot.
        for (QQuickItem *child : root->childItems()) {
            if (child->property(property).isValid())
                return child;
            if (QQuickItem *found = findVisual(child, property))
                return found;
        }
        return nullptr;
    }

    static QList<QQuickItem *> textsIn(QQuickItem *root)
    {
        // Unlike the two searches, this one includes the root. The class is matched by name, which
        // also takes in types derived from it and needs no private Qt header. Hidden texts are
        // listed too.
        QList<QQuickItem *> texts;
        if (root->inherits("QQuickText"))
            texts << root;
        for (QQuickItem *child : root->childItems())
            texts += textsIn(child);
        return texts;
    }

    // The seconds of a duration as the shared scripts write it ("1h 2m 3s", "0m"); -1 when unreadable.
    static int durationSeconds(const QString &text)
    {
        // One piece is a whole number and its unit, with nothing around it. "1h 2m 3s" gives 3600
        // + 120 + 3 = 3723. A single piece that does not fit makes the whole text unreadable, and
        // the -1 keeps that apart from a true zero such as "0m".
        static const QRegularExpression part(QStringLiteral("^(\\d+)([hms])$"));
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return -1;
        int seconds = 0;
        for (const QString &piece : parts) {
            const QRegularExpressionMatch match = part.match(piece);
            if (!match.hasMatch())
                return -1;
            const QString unit = match.captured(2);
            seconds += match.captured(1).toInt() * (unit == QLatin1String("h")   ? 3600
                                                    : unit == QLatin1String("m") ? 60
                                                                                 : 1);
        }
        return seconds;
    }

    // The same walk as findVisual, by object name. It returns null if there is no such item, so
    // the callers check the result before using it.
    static QQuickItem *findNamed(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findNamed(child, name))
                return found;
        }
        return nullptr;
    }

    QList<QXYSeries *> viewSeries(QObject *view)
    {
        // An entry that is no XY series stays in the list as null, so positions and size match the
        // view's seriesList. On an empty list, value(0) at the callers gives null as well.
        QList<QXYSeries *> list;
        for (const QVariant &entry : view->property("seriesList").toList())
            list << qobject_cast<QXYSeries *>(entry.value<QObject *>());
        return list;
    }

    QObject *addAccelerometerView()
    {
        // Takes the same way as a choice in the page: the catalogue makes the entry for this plot
        // and device, and the page builds the view from it. The result is null if no view came
        // about, so the callers verify it first.
        QVariant entry;
        QObject *catalogue = m_page->property("plotterModel").value<QObject *>();
        QMetaObject::invokeMethod(catalogue, "entryFor", Q_RETURN_ARG(QVariant, entry),
                                  Q_ARG(int, int(PlotterBackend::KxyzAccLineSeries)),
                                  Q_ARG(QVariantList, QVariantList{PlotFixture::serialText()}), Q_ARG(int, 0),
                                  Q_ARG(QString, QStringLiteral("hip")));
        return call("addPlotterItem", {entry, true}).value<QObject *>();
    }

    // The points of the x series equal samples left - 1 .. right + 1 of the page's window.
    void expectWindow(QObject *view)
    {
        // One sample beyond each edge is part of the series, which makes right - left + 3 points:
        // a window of 9500 to 10499 gives 1002 points, from 9499 to 10500, and point 1 is sample
        // 9500. The window must therefore lie at least one sample inside the recording at both
        // ends.
        const int left = m_page->property("detailRangeLeft").toInt();
        const int right = m_page->property("detailRangeRight").toInt();
        QXYSeries *x = viewSeries(view).value(0);
        QVERIFY(x);
        QTRY_COMPARE(x->count(), right - left + 3);
        QCOMPARE(x->at(0).x(), double(left - 1));
        QCOMPARE(x->at(x->count() - 1).x(), double(right + 1));
        QCOMPARE(x->at(1).y(), accValue(0, quint32(left)));
    }

    // The view's y axis spans the three axes' values in the page's window, and 5 % more each way
    // (the page scales it to what it shows; a fixed axis of -16..16 g hid what these values do).
    void expectYAxisOnTheData(QObject *view)
    {
        // The window may reach past the recording, so both ends are cut to the samples that exist;
        // accValue would return numbers for the others too and spoil the expected range.
        const int left = qMax(0, m_page->property("detailRangeLeft").toInt());
        const int right = m_page->property("detailRangeRight").toInt();
        double low = 1e9, high = -1e9;
        for (int axis = 0; axis < 3; ++axis) {
            for (int n = left; n <= qMin(right, kSamples - 1); ++n) {
                low = qMin(low, accValue(axis, quint32(n)));
                high = qMax(high, accValue(axis, quint32(n)));
            }
        }
        // The z axis has the widest swing and a period of about 251 samples. A longer window holds
        // nearly -3 to 3, so the margin is about 6 * 0.05 = 0.3 and the axis runs from about -3.3
        // to 3.3.
        const double margin = (high - low) * 0.05;
        QValueAxis *yAxis = nullptr;
        for (QAbstractAxis *axis : viewSeries(view).value(0)->attachedAxes())
            if (axis->orientation() == Qt::Vertical)
                yAxis = qobject_cast<QValueAxis *>(axis);
        QVERIFY(yAxis);
        // The axis is waited for, as it may be rescaled after the points have arrived. On failure
        // the message shows the axis beside the bare data range, without the margin.
        QTRY_VERIFY2(qAbs(yAxis->min() - (low - margin)) < 1e-6 &&
                         qAbs(yAxis->max() - (high + margin)) < 1e-6,
                     qPrintable(QStringLiteral("axis %1..%2, data %3..%4")
                                    .arg(yAxis->min())
                                    .arg(yAxis->max())
                                    .arg(low)
                                    .arg(high)));
    }

    QVariantMap savedChoice()
    {
        // The saved settings are read again through the helper at each call, so the tests see what
        // was stored and not what the page believes. The serial is used twice: in the name, and as
        // the key inside. Below that key there is one entry for each open view, keyed by its
        // savedIndex.
        const QString name = m_fixture->measurement->generateFileName() + QStringLiteral("PlotterSettings") +
                             PlotFixture::serialText();
        return KorvanHelper::instance()->loadJsObject(name).value(PlotFixture::serialText()).toMap();
    }

private slots:
    void initTestCase()
    {
        // Installed before the page is created, so warnings from loading it count too. They wait
        // in the list until the first cleanup(), after openAddZoomRemove. The filter rules below
        // switch off debug output and leave warnings alone.
        WarningCollector::install();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqml.debug=false\njs.debug=false"));
        m_fixture = std::make_unique<PlotFixture>();
        // The order must be x, y, z: the position in this array is the axis number given to
        // accValue, and expectWindow compares the x series with axis 0.
        const quint16 ids[3] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW};
        for (int axis = 0; axis < 3; ++axis)
            m_fixture->addRun(ids[axis], 0, kSamples - 1, [axis](quint32 n) { return accValue(axis, n); });
        // A stored measurement: written, then dropped from memory so the page loads it.
        const QString error =
            m_plot.open(*m_fixture, kHarness, QStringLiteral("qrc:/qml/plotterpagetest.qml"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_page = m_plot.page;
    }

    void cleanupTestCase()
    {
        // The page closes while the fixture it shows still exists; the fixture goes later, with
        // the test object. The message handler is given back last.
        m_plot.close();
        WarningCollector::uninstall();
    }

    // Runs after each test function and each data row. take() also empties the list, so a warning
    // is charged to the test that caused it and not to the next one.
    void cleanup() { QCOMPARE(WarningCollector::take(), QStringList()); }

    void openAddZoomRemove()
    {
        Measurement *m = m_fixture->measurement;
        // Starts the loading of the stored measurement, which may finish later. The z track was
        // added last, so the test waits for that one before it goes on.
        call("startSetupPlotter", {QVariant::fromValue<QObject *>(m), PlotFixture::serialText()});
        QTRY_VERIFY(m->hasDeviceTrack(PlotFixture::serialText(), Track::MPU9250_ACC_Z_RAW));
        QQuickItem *bar = qvariant_cast<QQuickItem *>(m_page->property("plotterBar"));
        bar->setProperty("useXZoomControls", true);
        bar->setProperty("previewTrackIDs", QVariantList{int(Track::MPU9250_ACC_X_RAW)});
        bar->setProperty("previewTrackDevices", QVariantList{PlotFixture::serialText()});
        bar->setProperty("previewSeriesColors", QVariantList{QStringLiteral("#00bcd4")});
        // The range includes both ends. The centre at 10000 lies far from them, so the window and
        // its extra sample on each side fit into the recording, as expectWindow requires.
        call("setMinMaxSampleNumber", {0, kSamples - 1});
        call("setCenterSampleNumber", {10000, false});
        // The catalogue offers the accelerometer plot for this device, never its template.
        QObject *catalogue = m_page->property("plotterModel").value<QObject *>();
        // Q_RETURN_ARG needs a variable it can write to; the lambda keeps that inside and leaves a
        // constant list outside.
        const QVariantList offered = [&] {
            QVariantList result;
            QMetaObject::invokeMethod(catalogue, "selectable", Q_RETURN_ARG(QVariantList, result));
            return result;
        }();
        QStringList names;
        for (const QVariant &entry : offered)
            names << entry.toMap().value(QStringLiteral("name")).toString();
        // The space at the end belongs to the name in the catalogue, and contains() compares whole
        // strings, so it must stay. The gyroscope plot must be missing because the fixture was
        // given accelerometer tracks and no others.
        QVERIFY2(names.contains(QStringLiteral("Accelerometer Line Series ")), qPrintable(names.join('|')));
        QVERIFY(!names.contains(QStringLiteral("Template")));
        QVERIFY(!names.contains(QStringLiteral("Gyroscope Line Series ")));
        screenshot(QStringLiteral("1_open"));
        if (QTest::currentTestFailed())
            return;

        // A QPointer turns null when its object is destroyed. That is how the test sees below that
        // the view is really gone after the click on its close button.
        QPointer<QObject> view = addAccelerometerView();
        QVERIFY(view);
        QCOMPARE(viewSeries(view).size(), 6);
        expectWindow(view);
        expectYAxisOnTheData(view);
        QCOMPARE(savedChoice().size(), 1);
        screenshot(QStringLiteral("2_lineview"));
        if (QTest::currentTestFailed())
            return;

        QQuickItem *zoomIn = findItem(QStringLiteral("zoomInButton"));
        QVERIFY(zoomIn);
        click(zoomIn);
        // 750 is the level next below 1000, as in zoomSteps. expectWindow reads the page's edges
        // anew, so the same check then holds for the narrower window.
        QCOMPARE(m_page->property("detailRangeLength").toInt(), 750);
        expectWindow(view);
        screenshot(QStringLiteral("3_zoomed"));
        if (QTest::currentTestFailed())
            return;

        QQuickItem *close = nullptr;
        // The search starts at the view and not at the page, so the button found belongs to this
        // view.
        for (QQuickItem *candidate : qobject_cast<QQuickItem *>(view.data())->findChildren<QQuickItem *>())
            if (candidate->objectName() == QLatin1String("closePlotButton"))
                close = candidate;
        QVERIFY(close);
        click(close);
        // The view may be deleted after the click has been handled, so the test waits for it
        // before it checks that the page's counters and the saved settings have dropped it.
        QTRY_VERIFY(view.isNull());
        QCOMPARE(m_page->property("xySeries").toInt(), 0);
        QCOMPARE(m_page->property("plotters").toList().size(), 0);
        QCOMPARE(savedChoice().size(), 0);
        screenshot(QStringLiteral("4_removed"));
    }

    void zoomSteps_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<int>("expected");
        // From the level 1000 the neighbours are 750 and 2000. The narrowest level is 100 and the
        // widest 50000, and a step beyond either leaves the length as it is.
        QTest::newRow("in from a level") << 1000 << true << 750;
        QTest::newRow("out from a level") << 1000 << false << 2000;
        QTest::newRow("in from the narrowest") << 100 << true << 100;
        QTest::newRow("out from the widest") << 50000 << false << 50000;
        // A free length: zooming in goes to the widest narrower level, never out.
        QTest::newRow("in from a free length") << 1234 << true << 1000;
        QTest::newRow("in from a free length above all") << 60000 << true << 50000;
        // Zooming out moves from level to level, so a length that is no level stays put: 1234
        // remains 1234, while zooming in from it goes to 1000.
        QTest::newRow("out from a free length") << 1234 << false << 1234;
    }

    void zoomSteps()
    {
        QFETCH(int, length);
        QFETCH(bool, zoomIn);
        QFETCH(int, expected);
        // Each row sets its own starting length, so the rows do not depend on each other or on the
        // zoom left by an earlier test.
        m_page->setProperty("detailRangeLength", length);
        call("changeZoom", {zoomIn});
        QCOMPARE(m_page->property("detailRangeLength").toInt(), expected);
    }

    // Closing one of two views of the same plot keeps the other's saved entry.
    void removingOneViewKeepsTheOther()
    {
        // Starts from no views and no saved entries, so the counts of 2, 1 and 0 below come from
        // this test alone.
        call("unregisterAllPlotters");
        QCOMPARE(savedChoice().size(), 0);
        QPointer<QObject> first = addAccelerometerView();
        QPointer<QObject> second = addAccelerometerView();
        QVERIFY(first && second);
        QCOMPARE(savedChoice().size(), 2);
        // The key is read before the first view goes. Afterwards the remaining entry must still
        // have it: entries are not renumbered, or the open view would point at the wrong one.
        const QString secondKey = QString::number(second->property("savedIndex").toInt());
        // Deletes the view directly instead of clicking its button. The saved entry must therefore
        // go with the destruction of the view itself, whatever caused it.
        delete first.data();
        QTRY_VERIFY(first.isNull());
        const QVariantMap saved = savedChoice();
        QCOMPARE(saved.keys(), QStringList{secondKey});
        delete second.data();
        QCOMPARE(savedChoice().size(), 0);
    }

    // Number keys tag only while the tagger panel shows.
    void taggerListensOnlyWhenShown()
    {
        auto *window = qobject_cast<QQuickWindow *>(m_plot.window.get());
        Measurement *m = m_fixture->measurement;
        const auto tags = [m] {
            return m->getAnnotationsQml(PlotFixture::serialText(), Track::USER_TAG_ONE).size();
        };
        // The tags are counted against this number and not against zero, so tags already in the
        // measurement do no harm.
        const int before = tags();
        // Key events go to the item with the focus. Without this the first check would pass for
        // the wrong reason, as the key would not reach the page at all.
        qobject_cast<QQuickItem *>(m_page)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_2);
        // That nothing happens cannot be waited for, so pending events are handled first, to give
        // a wrongly set tag the chance to appear before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(tags(), before);
        QObject *panel = m_page->property("sidebarTagger").value<QObject *>();
        panel->setProperty("visible", true);
        qobject_cast<QQuickItem *>(m_page)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_2);
        QTRY_COMPARE(tags(), before + 1);
        panel->setProperty("visible", false);
    }

    // The axes the series of every chart in the window are drawn against.
    static QList<QValueAxis *> valueAxes(QQuickWindow *window)
    {
        // A set, because the series of a chart can share an axis, which would otherwise be checked
        // and reported several times. Its order is arbitrary, so callers must not rely on
        // positions in the result.
        QSet<QValueAxis *> axes;
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            items += item->childItems();
            if (!item->inherits("QtCharts::DeclarativeChart"))
                continue;
            for (int i = 0; i < item->property("count").toInt(); ++i) {
                QAbstractSeries *series = nullptr;
                // invokeMethod compares the return type by its written name, so it is spelled with
                // its namespace although the file has a using directive for it.
                QMetaObject::invokeMethod(item, "series", Q_RETURN_ARG(QtCharts::QAbstractSeries *, series),
                                          Q_ARG(int, i));
                if (series)
                    for (QAbstractAxis *axis : series->attachedAxes())
                        if (auto *value = qobject_cast<QValueAxis *>(axis))
                            axes.insert(value);
            }
        }
        return axes.values();
    }

    static QObject *findAxis(QQuickWindow *window, const QString &title)
    {
        // The title must match exactly, units included. The result is null if no chart in the
        // window has a series on such an axis.
        for (QValueAxis *axis : valueAxes(window))
            if (axis->titleText() == title)
                return axis;
        return nullptr;
    }

    // The tick labels of every value axis in the window, as the chart writes them: tickCount
    // evenly spaced values from min to max through the printf-style labelFormat.
    static QStringList axisLabelProblems(QQuickWindow *window)
    {
        QStringList problems;
        for (QValueAxis *axis : valueAxes(window)) {
            // Besides axes that show no labels, this leaves out those with fewer than two ticks,
            // for which the division by tickCount - 1 below would have no meaning.
            if (!axis->isVisible() || !axis->labelsVisible() || axis->tickCount() < 2)
                continue;
            const QString format = axis->labelFormat();
            const bool integral = format.contains(QLatin1String("%i")) || format.contains(QLatin1String("d"));
            QStringList labels;
            for (int i = 0; i < axis->tickCount(); ++i) {
                // An axis of 0 to 225 with 6 ticks steps by 45 and passes with an integer format.
                // With 5 ticks it steps by 56.25, so tick 1 would be labelled 56 at a place that
                // is not 56, and is reported.
                const double value = axis->min() + i * (axis->max() - axis->min()) / (axis->tickCount() - 1);
                if (integral && std::fabs(value - std::round(value)) > 1e-6)
                    problems << QStringLiteral(
                                    "axis '%1' (%2 to %3, %4 ticks, %5): tick %6 at %7 is no whole number")
                                    .arg(axis->titleText())
                                    .arg(axis->min())
                                    .arg(axis->max())
                                    .arg(axis->tickCount())
                                    .arg(format)
                                    .arg(i)
                                    .arg(value);
                // The argument must have the type the format asks for: an int for an integer
                // format, a double for the others. An empty format is written as %g.
                labels << (integral
                               ? QString::asprintf(qPrintable(QString(format).replace("%i", "%d")),
                                                   int(value))
                               : QString::asprintf(
                                     qPrintable(format.isEmpty() ? QStringLiteral("%g") : format), value));
            }
            // removeDuplicates() returns how many labels it took out. With "%.0f" on 0 to 1 with 5
            // ticks, the first two values, 0 and 0.25, both read "0", so the axis is reported.
            if (labels.removeDuplicates() > 0)
                problems << QStringLiteral("axis '%1' repeats a label").arg(axis->titleText());
        }
        return problems;
    }

    // The visualisation window of a kit: the dashboard says honestly that this build has no kit
    // statistics; the detailed plot shows the kit's tracks, takes an invalid stretch and reprocesses.
    void visualisationWindow()
    {
        PlotFixture f;
        // Sample numbers count 64 to the second, so the hour has 230400 samples and the last one
        // is hour - 1. The stop time below is moved to match the data.
        const quint32 hour = 3600 * 64;
        f.measurement->setStopTime(PlotFixture::startTime().addSecs(3600));
        // Total energy in kJ/min, with one minute above the axis' usual end of 225.
        const quint32 peakFrom = 30 * 60 * 64;
        const double peak = 300;
        // Outside the peak the values stay between 10 and 30. The peak covers samples 115200 to
        // 119039, the 31st minute, at 300.
        f.addRun(VelorTracks::DSP_VELOR_TOTAL_EE, 0, hour - 1, [&](quint32 n) {
            return n >= peakFrom && n < peakFrom + 60 * 64 ? peak : 20 + 10 * std::sin(n / 5000.0);
        });
        std::vector<quint32> minutes;
        std::vector<double> classes;
        // One value for each minute, 60 in all: minutes holds the sample at which each begins, not
        // its number. The classes go round from 0 to 8, so minute 10, at sample 38400, has class
        // 1.
        for (quint32 n = 0; n < hour; n += 60 * 64) {
            minutes.push_back(n);
            classes.push_back(double((n / (60 * 64)) % 9));
        }
        f.addTrack(VelorTracks::DSP_VELOR_CLASS_60s, minutes, classes);
        // Counts and speed far below their axes' ends: the axes keep their fixed ranges.
        f.addRun(VelorTracks::DSP_VELOR_COUNTS_RELEVANT, 0, hour - 1,
                 [](quint32 n) { return double(n % 300); });
        f.addRun(VelorTracks::DSP_VELOR_SPEED, 0, hour - 1,
                 [](quint32 n) { return 1.0 + (n % 100) / 100.0; });
        KitLookup kits;
        // Declared after the fixture and the kits, so it is destroyed before both; its engine and
        // backend refer to them without owning them.
        VisualisationWindow opened(f);
        const QString error = opened.open(f, &kits);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QObject *window = opened.window.get();
        QQuickWindow *quickWindow = opened.quick;
        QCOMPARE(window->property("deviceSerial").toString(), PlotFixture::serialText());
        QTRY_VERIFY(quickWindow->isExposed());
        screenshot(QStringLiteral("5_dashboard"), quickWindow);
        // The detailed plot is made when its tab is first shown.
        QVERIFY(!findVisual(quickWindow->contentItem(), "activityClasses"));
        QQuickItem *tabs = findNamed(quickWindow->contentItem(), QStringLiteral("visualisationTabs"));
        QVERIFY(tabs);
        tabs->setProperty("currentIndex", 1);
        // The tab's content is created after the switch, so its appearance is waited for. Before
        // the switch the same search had to find nothing.
        QTRY_VERIFY(findVisual(quickWindow->contentItem(), "activityClasses"));
        QQuickItem *detail = findVisual(quickWindow->contentItem(), "activityClasses");
        QQuickItem *page = findVisual(detail, "zoomLevels");
        QVERIFY(page);
        // The detailed plot opens on the whole recording: 230400 samples for the hour.
        QCOMPARE(page->property("detailRangeLength").toInt(), int(hour));
        // One cell per minute of the hour, each of its class.
        QTRY_COMPARE(detail->property("activityClasses").toList().size(), int(minutes.size()));
        const QVariantList cells = detail->property("activityClasses").toList();
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(cells[i].toInt(), int(classes[size_t(i)]));
        // The stretch is given by its first and last position, 6400 to 12800 (100 s to 200 s at 64
        // samples a second), but is stored with a length: 12800 - 6400 = 6400.
        QMetaObject::invokeMethod(detail, "insertStretch", Q_ARG(QVariant, 6400), Q_ARG(QVariant, 12800));
        const QVariantList stretches =
            f.measurement->getAnnotationsQml(PlotFixture::serialText(), Track::USER_TAG_ONE);
        QCOMPARE(stretches.size(), 1);
        QCOMPARE(stretches.first().toMap().value(QStringLiteral("length")).toInt(), 6400);
        screenshot(QStringLiteral("6_detail"), quickWindow);
        // The window fits the screen it opens on; its pages pass the layout check.
        QVERIFY2(quickWindow->screen()->availableGeometry().contains(quickWindow->geometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                .arg(quickWindow->width())
                                .arg(quickWindow->height())
                                .arg(quickWindow->x())
                                .arg(quickWindow->y())
                                .arg(quickWindow->screen()->availableGeometry().width())
                                .arg(quickWindow->screen()->availableGeometry().height())));
        // The layout is checked after it has come to rest; items still being placed could be
        // reported at positions they do not keep.
        QTRY_VERIFY(LayoutCheck::settled());
        const QStringList layout = LayoutCheck::check(quickWindow);
        QVERIFY2(layout.isEmpty(), qPrintable(layout.join('\n')));
        // Every value axis of both tabs reads as it should: integer labels fall on whole
        // numbers, and no two ticks share a label.
        const QStringList axes = axisLabelProblems(quickWindow);
        QVERIFY2(axes.isEmpty(), qPrintable(axes.join('\n')));
        QObject *counts = findAxis(quickWindow, QStringLiteral("Counts [-]"));
        QVERIFY(counts);
        // The counts in the data reach no more than 299, so a maximum of 900 shows that this axis
        // is not fitted to its data.
        QTRY_COMPARE(counts->property("max").toDouble(), 900.0);
        QCOMPARE(counts->property("min").toDouble(), 0.0);
        // The energy line's minute above 225 stays on its axis, which grows no more than it must
        // (its labels stay whole numbers: checked above).
        auto *energy = qobject_cast<QValueAxis *>(
            findAxis(quickWindow, QStringLiteral("Total Energy [kJ/min], Heart Rate [bpm]")));
        QVERIFY(energy);
        // For the peak of 300 the axis must end at 300 or above and below 450: high enough to show
        // the minute, but not so high that the rest of the line is flattened.
        QTRY_VERIFY2(
            energy->max() >= peak && energy->max() < 1.5 * peak,
            qPrintable(QStringLiteral("energy axis 0 to %1 for a peak of %2").arg(energy->max()).arg(peak)));
        // Checked once more, because the energy axis may have reached its final range only during
        // the wait just above, after the first check of the labels.
        QVERIFY(axisLabelProblems(quickWindow).isEmpty());
        QMetaObject::invokeMethod(window, "close");
        QCOMPARE(kits.resets, QStringList());
    }

    // The dashboard's legends tell each slice's time as the slice holds it, to the second for a
    // recording shorter than an hour: no "0m" beside a slice of 46 s.
    void dashboardLegendsTellTheSlices()
    {
        PlotFixture f;
        f.measurement->setStopTime(PlotFixture::startTime().addSecs(120));
        f.addRun(VelorTracks::DSP_VELOR_TOTAL_EE, 0, 120 * 64 - 1, [](quint32) { return 20.0; });
        KitStatistics kits;
        VisualisationWindow opened(f);
        const QString error = opened.open(f, &kits);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(opened.quick->isExposed());
        QQuickItem *dashboard = findNamed(opened.quick->contentItem(), QStringLiteral("dashboard"));
        QVERIFY(dashboard);
        // The place in the list is the zone's number, so value(1) is zone 1. Once its 23 has
        // arrived from KitStatistics, the dashboard has its statistics and the legends can be
        // read.
        QTRY_COMPARE(dashboard->property("zonesHisto").toList().value(1).toInt(), 23);
        // The legends are on the cards at the page's end.
        for (QQuickItem *child : dashboard->childItems())
            if (child->inherits("QQuickFlickable"))
                child->setProperty("contentY",
                                   qMax(0.0, child->property("contentHeight").toReal() - child->height()));
        screenshot(QStringLiteral("7_dashboard_short_recording"), opened.quick);
        // Zone z's slice holds its count of 2-s values; class 2 ("walking") its minutes.
        const QList<QPair<QString, int>> expected{{KorvanHelper::instance()->hrZoneString(1), 46},
                                                  {KorvanHelper::instance()->hrZoneString(2), 14},
                                                  {KorvanHelper::instance()->hrZoneString(3), 0},
                                                  {KorvanHelper::instance()->getActivityClassName(2), 90}};
        for (const auto &entry : expected) {
            // Two spaces part the pieces of a legend. With them in the prefix, a name that merely
            // begins with the wanted one does not match.
            const QString prefix = entry.first + QStringLiteral("  ");
            QString legend;
            for (QQuickItem *text : textsIn(dashboard))
                if (text->property("text").toString().startsWith(prefix))
                    legend = text->property("text").toString();
            QVERIFY2(!legend.isEmpty(), qPrintable(prefix));
            // The duration is the legend's second part (an activity's row ends with its energy).
            QCOMPARE(durationSeconds(legend.mid(prefix.size()).section(QStringLiteral("  "), 0, 0)),
                     entry.second);
        }
        QMetaObject::invokeMethod(opened.window.get(), "close");
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the moc output
// has to be included after them, as the next line does.
KORVAN_TEST_MAIN_IMPL(TestPlotterPage, QApplication)
#include "xvfb_plotterpage.moc"
