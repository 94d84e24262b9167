// The 3-D and video plot views on a plotter page, with a stored measurement
// whose tracks are computed here: each view is added from the catalogue as a
// user would, follows the page's position, and is drawn on a virtual X display
// with Mesa. Every view leaves a screenshot under build/artifacts (checked to
// show more than one colour); any QML warning fails the test.
#include "editions.h"
#include "guimanager.h"
#include "korvanhelper.h"
#include "playerpositionsmodel.h"
#include "plotfixture.h"
#include "plotpagewindow.h"
#include "plotterbackend.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "videomapping.h"
#include "warningcollector.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuaternion>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>
#include <QVector3D>
#include <QtDataVisualization/QScatter3DSeries>
#include <QtDataVisualization/QScatterDataProxy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace QtDataVisualization;

namespace {

// The alias lets the C++ side reach the page from the window root. The text is compiled under a
// URL in qrc:/qml, so `import "."` finds the page's types there; with a base URL elsewhere that
// import would look in the wrong directory.
const char *kHarness = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Material 0.3
import "."
Window {
    width: 1400
    height: 900
    visible: true
    property alias page: plotPage
    Scripts { id: commonScripts }
    PlotterController {
        id: plotPage
        anchors.fill: parent
    }
}
)";

// One component in a scene of its own, seen from +z with an orthographic lens 120 units wide.
const char *kComponentScene = R"(
import QtQuick 2.15
import QtQuick.Scene3D 2.14
import Qt3D.Core 2.12
import Qt3D.Render 2.12
import Qt3D.Extras 2.12
import "qrc:/qml/Components/3D"
import "qrc:/qml/Components/3D/GonioMetry"
import QtQuick.Window 2.15
Window {
    id: win
    width: 400
    height: 400
    visible: true
    color: "black"
    property string kind: "cross"
    property real xLength: 1
    property quaternion rotation: Qt.quaternion(1, 0, 0, 0)
    Scene3D {
        anchors.fill: parent
        Entity {
            Camera {
                id: camera
                projectionType: CameraLens.OrthographicProjection
                left: -60; right: 60; bottom: -60; top: 60
                nearPlane: 0.1; farPlane: 1000
                position: Qt.vector3d(0, 0, 200)
                viewCenter: Qt.vector3d(0, 0, 0)
                upVector: Qt.vector3d(0, 1, 0)
            }
            components: [
                RenderSettings { activeFrameGraph: ForwardRenderer { camera: camera; clearColor: "black" } }
            ]
            Entity { components: [DirectionalLight { color: "white"; intensity: 1; worldDirection: Qt.vector3d(0, 0, -1) }] }
            Cross3d { enabled: kind === "cross"; xLength: win.xLength; valueScale: 40 }
            Pebblo { enabled: kind === "device"; rotation: win.rotation; showNormalDots: true }
            FootNaked { enabled: kind === "foot" }
            BodySegmentSchematic { enabled: kind === "schematic" }
            BodySegmentSkeleton { enabled: kind === "skeleton" }
        }
    }
}
)";

// The team-sport arena alone in a window, its players from C++.
const char *kArenaScene = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/Screens/FELDO"
Window {
    width: 480
    height: 320
    visible: true
    property var players: null
    FootballArena {
        anchors.fill: parent
        placeWidth: 20
        placeHeight: 10
        positions: players
    }
}
)";

// The last sample is therefore 255. The video test has sample 64 equal to 1.0 s, so these tracks
// last about four seconds.
const int kSamples = 256;
// The position in this array is the `which` argument of addMagCloud(), and the same entries are
// the item counts that magnetometerClouds() expects, so a cloud filled from another cloud's tracks
// fails on its count.
const int kMagSamples[3] = {300, 280, 290}; // ideal, raw, calibrated: the clouds differ in size

// The orientation of sample n: a turn about z by n degrees (sample 0 is no rotation).
QQuaternion orientationAt(quint32 n)
{
    // The angle is in degrees. The last sample is 255, so the turn stays below a full circle and
    // no orientation repeats.
    return QQuaternion::fromAxisAndAngle(0, 0, 1, float(n));
}

double accAt(int axis, quint32 n)
{
    // Axis and sample both change the value, so a swapped axis or a wrong sample shows. At sample
    // 40 the axes give 0.9, 1.4 and 1.9.
    return (axis + 1) * 0.5 + 0.01 * n;
}

double earthAt(int axis, quint32 n)
{
    // Negative throughout, unlike accAt(), so two crosses that swapped their tracks cannot pass.
    // At sample 40 the axes give -0.45, -0.7 and -0.95.
    return -(axis + 1) * 0.25 - 0.005 * n;
}

bool near(double value, double expected, double tolerance)
{
    // The limit itself still passes. A NaN compares false here and so counts as a mismatch, with
    // both numbers logged.
    if (std::abs(value - expected) <= tolerance)
        return true;
    qInfo("%.9g is not %.9g", value, expected);
    return false;
}

QVector3D vectorOf(const QVariant &value)
{
    // A variant that holds no vector yields (0, 0, 0) instead of an error. The end points expected
    // in segmentEndPoints_data() all differ from the origin, so a missing property still fails
    // there.
    return value.value<QVector3D>();
}

} // namespace

// The test functions share one fixture, one page and one window, set up in initTestCase(). A test
// that adds a view has to close it again with closeView(), which requires the page's list of plots
// to be empty; a view left open would make a later test fail there.
class TestScenes3d : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlotFixture> m_fixture;
    // Declared after the fixture, so it is destroyed first: the page is handed the fixture's
    // measurement and must not outlive it.
    PlotPageWindow m_plot;
    // Not owned: it is taken from m_plot after opening and must not be used once m_plot is closed.
    QObject *m_page = nullptr;
    // Holds the clip that videoFollowsThePage() makes; the directory goes away with this object.
    QTemporaryDir m_videoDir;

    // Null if the harness root is not a window. m_plot keeps the ownership.
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(m_plot.window.get()); }

    // Calls a function written in QML, whose parameters and result are passed as QVariant. At most
    // four arguments fit. A failed call gives a warning and an invalid QVariant, since QVERIFY,
    // which expands to a bare return, cannot be used in a function that returns a value.
    QVariant call(QObject *target, const char *function, const QVariantList &args = {})
    {
        QVariant result;
        // Entries that stay default constructed have no name, and that ends the argument list for
        // invokeMethod. The filled ones only point into `args`, which outlives the call.
        QGenericArgument a[4];
        for (int i = 0; i < args.size(); ++i)
            a[i] = Q_ARG(QVariant, args[i]);
        // Caller and target live in the same thread, so the call is direct and `result` is filled
        // when it returns.
        const bool called = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), a[0],
                                                      a[1], a[2], a[3]);
        if (!called)
            qWarning("could not call %s", function);
        return result;
    }

    // Adds the catalogue's plot for the fixture's device, as the plot chooser does.
    QQuickItem *addView(int plotId)
    {
        // call() does not fit here: entryFor takes typed parameters, and the type names given to
        // Q_ARG have to match its signature.
        QObject *catalogue = m_page->property("plotterModel").value<QObject *>();
        QVariant entry;
        if (!QMetaObject::invokeMethod(catalogue, "entryFor", Q_RETURN_ARG(QVariant, entry),
                                       Q_ARG(int, plotId),
                                       Q_ARG(QVariantList, QVariantList{PlotFixture::serialText()}),
                                       Q_ARG(int, 0), Q_ARG(QString, QStringLiteral("hip"))))
            qWarning("could not call entryFor");
        // An id without an entry gives a null view, which callers check with QVERIFY before they
        // use it.
        if (entry.isNull())
            return nullptr;
        // The caller ends the view's life through closeView().
        return qobject_cast<QQuickItem *>(call(m_page, "addPlotterItem", {entry, false}).value<QObject *>());
    }

    void closeView(QQuickItem *view)
    {
        // The guarded pointer turns null when the view is destroyed. The check after it is the one
        // that concerns the page: its own list must have dropped the view too. A failing check
        // returns from this helper only, so the calling test runs on but is still recorded as
        // failed.
        QPointer<QQuickItem> guard(view);
        delete view;
        QVERIFY(guard.isNull());
        QCOMPARE(m_page->property("plotters").toList().size(), 0);
    }

    void centre(int sampleNumber, bool updateVideo = false)
    {
        // The flag goes to the page unchanged. It defaults to false; the video tests pass true
        // where the clip has to follow the move.
        call(m_page, "setCenterSampleNumber", {sampleNumber, updateVideo});
    }

    static QObject *named(QObject *root, const QString &name)
    {
        // Looks through descendants at any depth but not at `root` itself, and returns the first
        // match. Null means that no such object exists, which accelerationCrossesFollowThePage()
        // uses to prove that two crosses are absent.
        for (QObject *child : root->findChildren<QObject *>())
            if (child->objectName() == name)
                return child;
        return nullptr;
    }

    // The window's picture after the scene has had frames to draw.
    QImage grab(QQuickWindow *w)
    {
        // Asks for three frames one after the other: round i ends once more than i frames were
        // shown, so the last one needs a count of 3. Waiting runs the event loop, which lets the
        // scene load and animate. After a timeout the picture is taken all the same, and the
        // caller's checks decide. The window must be exposed, or no frames arrive.
        QSignalSpy frames(w, &QQuickWindow::frameSwapped);
        for (int i = 0; i < 3; ++i) {
            w->update();
            if (!QTest::qWaitFor([&] { return frames.count() > i; }, korvanTestTimeout(5000)))
                break;
        }
        return w->grabWindow();
    }

    // A screenshot of the view's area, kept; it must show more than a few colours.
    QImage screenshot(QQuickItem *view, const QString &name)
    {
        const QImage whole = grab(window());
        // The rectangle is in scene units but is used to cut image pixels, which match at a device
        // pixel ratio of 1. Rounding outwards keeps partly covered edge pixels.
        const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        const QImage image = whole.copy(area.toAlignedRect());
        image.save(artifactDir() + QStringLiteral("/scenes3d_") + name + QStringLiteral(".png"));
        // Reads every second pixel in both directions, a quarter of the picture. An area of one
        // flat colour, such as a scene that was never drawn, stays at or below the limit of 20 and
        // is reported with its name and count.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        if (colours.size() <= 20)
            qWarning("%s: only %d colours", qPrintable(name), colours.size());
        return image;
    }

    static int differingPixels(const QImage &a, const QImage &b)
    {
        // Compares exact pixel values over the area both pictures share; anything outside the
        // smaller one is not counted.
        int count = 0;
        for (int y = 0; y < qMin(a.height(), b.height()); ++y)
            for (int x = 0; x < qMin(a.width(), b.width()); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    }

    void addVectorRun(quint16 trackId)
    {
        // The track starts empty and gets its samples one by one, the quaternion stored as scalar,
        // x, y, z. Sample 90 becomes about (0.7071, 0, 0, 0.7071).
        Track *track = m_fixture->addTrack(trackId, {}, {});
        for (quint32 n = 0; n < kSamples; ++n) {
            const QQuaternion q = orientationAt(n);
            track->addVectorSample(n, {q.scalar(), q.x(), q.y(), q.z()});
        }
    }

    // Points on spheres of radius 40 (ideal and calibrated) and on a shifted ellipsoid (raw).
    void addMagCloud(int which, const quint16 ids[3])
    {
        // The three axis tracks are made in separate runs, but the lambda computes the same unit
        // vector for sample n in each, so equal sample numbers together form one point of the
        // cloud.
        for (int axis = 0; axis < 3; ++axis) {
            const int count = kMagSamples[which];
            m_fixture->addRun(ids[axis], 0, quint32(count - 1), [=](quint32 n) {
                // The height cos(phi) falls in equal steps, which spreads the points evenly over
                // the sphere. The added half keeps the argument of acos strictly between -1 and 1:
                // with 280 points it runs from about 0.996 to -0.996.
                const double theta = 0.1 * n, phi = std::acos(1 - 2.0 * (n + 0.5) / count);
                const double unit[3] = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta),
                                        std::cos(phi)};
                // The raw cloud is centred on (10, 20, 30) with half axes 30, 35 and 40. Its
                // sample 0 is about (12.5, 20, 69.9), well away from the origin, which
                // magnetometerClouds() relies on.
                return which == 1 ? 10 * (axis + 1) + (30 + 5 * axis) * unit[axis] : 40 * unit[axis];
            });
        }
    }

private slots:
    void initTestCase()
    {
        // Installed before the page is loaded, so that warnings raised while the QML is created
        // are collected as well.
        WarningCollector::install();
        // The team-sport arena's screen and its players' model come with its edition.
        registerEditions();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqml.debug=false\njs.debug=false"));
        m_fixture = std::make_unique<PlotFixture>();
        // Both orientation tracks get the same turn about z, so the two rows of
        // orientationFollowsThePage() can share their expected values. No track is added for
        // "Orientation 3D MAH", whose absence from the catalogue is tested.
        addVectorRun(Track::MPU9250_FUS_Q_DMP);
        addVectorRun(Track::DSP_QUAT_MADGWICK);
        const quint16 acc[3] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW};
        const quint16 gyr[3] = {Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MPU9250_GYR_Z_RAW};
        const quint16 earth[3] = {Track::ACC_X_EARTH_REF, Track::ACC_Y_EARTH_REF, Track::ACC_Z_EARTH_REF};
        for (int axis = 0; axis < 3; ++axis) {
            // The bounds name the first and the last sample, so `kSamples - 1` gives 256 samples
            // numbered 0 to 255.
            m_fixture->addRun(acc[axis], 0, kSamples - 1, [axis](quint32 n) { return accAt(axis, n); });
            m_fixture->addRun(earth[axis], 0, kSamples - 1, [axis](quint32 n) { return earthAt(axis, n); });
            m_fixture->addRun(gyr[axis], 0, kSamples - 1, [](quint32 n) { return std::sin(0.1 * n); });
        }
        const quint16 ideal[3] = {Track::MAG_X_IDEAL, Track::MAG_Y_IDEAL, Track::MAG_Z_IDEAL};
        const quint16 raw[3] = {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW};
        const quint16 comp[3] = {Track::MAG_X_COMP, Track::MAG_Y_COMP, Track::MAG_Z_COMP};
        // The first argument picks the count in kMagSamples and must agree with the ids passed
        // beside it; 1 also selects the shifted ellipsoid.
        addMagCloud(0, ideal);
        addMagCloud(1, raw);
        addMagCloud(2, comp);
        // An empty string means success. If this or another check here fails, Qt Test runs none of
        // the test functions, so they may rely on the page being present.
        const QString error = m_plot.open(*m_fixture, kHarness, QStringLiteral("qrc:/qml/scenes3dtest.qml"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_page = m_plot.page;
        // grab() waits for shown frames, and those come only once the window is exposed.
        QTRY_VERIFY(window()->isExposed());

        Measurement *m = m_fixture->measurement;
        call(m_page, "startSetupPlotter", {QVariant::fromValue<QObject *>(m), PlotFixture::serialText()});
        // MAG_Z_COMP is the last track added above. It is polled for, so the event loop keeps
        // running while the measurement is being set up.
        QTRY_VERIFY(m->hasDeviceTrack(PlotFixture::serialText(), Track::MAG_Z_COMP));
        // The page's range reaches past the tracks, as a recording longer than its orientation track does.
        call(m_page, "setMinMaxSampleNumber", {0, 4 * kSamples});
    }

    void cleanupTestCase()
    {
        // The page goes while the fixture's measurement still exists and while the collector is
        // still installed. m_page is dangling from here on.
        m_plot.close();
        WarningCollector::uninstall();
    }

    // Qt Test calls this after each test function and each data row, so a leftover warning fails
    // the one that has just run.
    void cleanup() { QCOMPARE(WarningCollector::take(), QStringList()); }

    // The catalogue offers every 3-D plot whose inputs the measurement has.
    void catalogueOffersTheViews()
    {
        QObject *catalogue = m_page->property("plotterModel").value<QObject *>();
        QStringList names;
        QVariantList offered;
        if (!QMetaObject::invokeMethod(catalogue, "selectable", Q_RETURN_ARG(QVariantList, offered)))
            qWarning("could not call selectable");
        for (const QVariant &entry : qAsConst(offered))
            names << entry.toMap().value(QStringLiteral("name")).toString();
        // The match is exact, so the blank at the end of "Acceleration Earth referenced 3D "
        // belongs to the name. Further entries in the catalogue are allowed.
        for (const char *name :
             {"Orientation 3D 6Axis DMP", "Orientation 3D Madgwick", "Magnetometer Calibration",
              "Acceleration Earth referenced 3D ", "OrientationProjection", "VideoPlotter"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY(!names.contains(QStringLiteral("Orientation 3D MAH")));
    }

    void orientationFollowsThePage_data()
    {
        // The rows differ only in plot and title. The tracks behind both plots hold the same
        // samples.
        QTest::addColumn<int>("plotId");
        QTest::addColumn<QString>("title");
        QTest::newRow("6-axis") << int(PlotterBackend::KorientationPebbl6axis)
                                << QStringLiteral("Orientation (DMP) 6-axis for device hip");
        QTest::newRow("Madgwick") << int(PlotterBackend::KOrientationDSPMadgwick)
                                  << QStringLiteral("Orientation Madgwick for device hip");
    }

    void orientationFollowsThePage()
    {
        QFETCH(int, plotId);
        QFETCH(QString, title);
        // The page is moved before the view exists, and the first checks follow without another
        // move. The view therefore has to take over the current position when it is created, not
        // only react to later changes.
        centre(0);
        QQuickItem *view = addView(plotId);
        QVERIFY(view);
        QCOMPARE(view->property("title").toString(), title);
        // Sample 0 is no rotation: the model stands unturned, every angle 0.00.
        QCOMPARE(view->property("quaternion").value<QQuaternion>(), QQuaternion(1, 0, 0, 0));
        // Only 3-D entities with a text property are collected, which leaves out flat labels such
        // as the title. The class is checked by name. Sorting makes the comparison independent of
        // the order in which the children are found.
        QStringList texts;
        for (QObject *node : view->findChildren<QObject *>())
            if (node->metaObject()->indexOfProperty("text") >= 0 && node->inherits("Qt3DCore::QEntity"))
                texts << node->property("text").toString();
        texts.sort();
        QCOMPARE(texts, (QStringList{"pitch 0.00", "roll 0.00", "yaw 0.00"}));
        const QImage unturned = screenshot(view, QStringLiteral("orientation_%1_0").arg(plotId));

        // Sample 90 is a turn of 90 degrees about z, which has to appear as yaw alone. The small
        // tolerances cover rounding in the float quaternion. The properties are read without
        // waiting, so the view has to update within the call.
        centre(90);
        QCOMPARE(view->property("shownSample").toInt(), 90);
        QVERIFY(near(view->property("yaw").toDouble(), 90.0, 1e-3));
        QVERIFY(qAbs(view->property("pitch").toDouble()) < 1e-4);
        const QImage turned = screenshot(view, QStringLiteral("orientation_%1_90").arg(plotId));
        // The device and its normal dots turned on screen.
        QVERIFY2(differingPixels(unturned, turned) > 200, "the scene did not change with the orientation");

        // Beyond the track's last sample the last orientation shows.
        centre(3 * kSamples);
        // Sample 768 lies inside the page's range, which ends at 1024, but past the last stored
        // sample, 255. The view has to stop at 255 instead of showing nothing or starting over.
        QCOMPARE(view->property("shownSample").toInt(), kSamples - 1);
        // At 255 degrees the scalar part is about -0.609. The comparison goes by component, so a
        // view that flipped the sign of the quaternion would fail although it describes the same
        // rotation.
        const QQuaternion last = orientationAt(kSamples - 1);
        QVERIFY(qFuzzyCompare(view->property("quaternion").value<QQuaternion>(), last));
        closeView(view);
    }

    void accelerationCrossesFollowThePage()
    {
        QQuickItem *view = addView(PlotterBackend::KaccXYZrotationEarthReference);
        QVERIFY(view);
        QCOMPARE(view->property("title").toString(), QStringLiteral("Accelerometer earth referenced"));
        const quint32 n = 40;
        // Moved after the view was added, so this covers following the page, not the first fill.
        centre(int(n));
        QObject *sensor = named(view, QStringLiteral("sensorCross"));
        QObject *earth = named(view, QStringLiteral("earthCross"));
        QVERIFY(sensor && earth);
        // These two names must not occur in this plot; only the sensor cross and the earth cross
        // belong to it.
        QVERIFY(!named(view, QStringLiteral("orientationCross")));
        QVERIFY(!named(view, QStringLiteral("inverseCross")));
        const char *arms[3] = {"xLength", "yLength", "zLength"};
        for (int axis = 0; axis < 3; ++axis) {
            // With n = 40 the sensor arms must read 0.9, 1.4 and 1.9 and the earth arms -0.45,
            // -0.7 and -0.95. The tolerance leaves room for values that passed through float.
            QVERIFY(near(sensor->property(arms[axis]).toDouble(), accAt(axis, n), 1e-5));
            QVERIFY(near(earth->property(arms[axis]).toDouble(), earthAt(axis, n), 1e-5));
        }
        QCOMPARE(sensor->property("valueScale").toDouble(), 5.0);
        // The sensor cross turns with the device, here by 40 degrees about z. The earth cross has
        // to keep the identity, because its values already refer to the earth's axes.
        QVERIFY(qFuzzyCompare(sensor->property("rotation").value<QQuaternion>(), orientationAt(n)));
        QCOMPARE(earth->property("rotation").value<QQuaternion>(), QQuaternion());
        screenshot(view, QStringLiteral("acceleration"));
        closeView(view);
    }

    void projectionFollowsMagOrientation_data()
    {
        QTest::addColumn<QQuaternion>("orientation");
        QTest::addColumn<QVector3D>("expected");
        // The expected dot is the x axis turned by the orientation, with its height dropped and
        // the rest stretched to length 10. A turn of 45 degrees about y leads to (7.07, 0, -7.07).
        const float half = 10 / std::sqrt(2.0f);
        QTest::newRow("none") << QQuaternion() << QVector3D(10, 0, 0);
        QTest::newRow("90 about y") << QQuaternion::fromAxisAndAngle(0, 1, 0, 90) << QVector3D(0, 0, -10);
        QTest::newRow("45 about y") << QQuaternion::fromAxisAndAngle(0, 1, 0, 45)
                                    << QVector3D(half, 0, -half);
        // Tilted up by 30 degrees: only the horizontal part counts, stretched back to 10.
        QTest::newRow("tilted") << QQuaternion::fromAxisAndAngle(0, 0, 1, 30) << QVector3D(10, 0, 0);
        // Pointing straight up leaves no direction: the dot sits on the centre.
        QTest::newRow("straight up") << QQuaternion::fromAxisAndAngle(0, 0, 1, 90) << QVector3D(0, 0, 0);
        // Within rounding of straight up: the remainder must not be stretched into a direction.
        QTest::newRow("rounding off straight up")
            << QQuaternion::fromAxisAndAngle(0, 0, 1, 89.9999f) << QVector3D(0, 0, 0);
    }

    void projectionFollowsMagOrientation()
    {
        QFETCH(QQuaternion, orientation);
        QFETCH(QVector3D, expected);
        QQuickItem *view = addView(PlotterBackend::KOrientationProjection);
        QVERIFY(view);
        QCOMPARE(view->property("title").toString(), QStringLiteral("Orientation Projection"));
        // The orientation is handed to the page directly instead of coming from a track. Only the
        // first argument carries data here; the other two are invalid variants.
        QVERIFY(QMetaObject::invokeMethod(m_page, "newMagOrientation",
                                          Q_ARG(QVariant, QVariant::fromValue(orientation)),
                                          Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant())));
        QObject *dot = named(view, QStringLiteral("valueDot"));
        QVERIFY(dot);
        const QVector3D at(dot->property("x").toFloat(), dot->property("y").toFloat(),
                           dot->property("z").toFloat());
        // The allowed distance is far below the radius of 10. In the row just off straight up, the
        // horizontal remainder is about 0.00002, which passes if left alone or set to zero, but
        // would land 10 units away if stretched.
        QVERIFY2((at - expected).length() < 1e-4f,
                 qPrintable(QStringLiteral("dot at %1 %2 %3").arg(at.x()).arg(at.y()).arg(at.z())));
        // One picture is enough for the whole table, and in this row the dot lies off both axes.
        if (QByteArray(QTest::currentDataTag()) == "45 about y")
            screenshot(view, QStringLiteral("projection"));
        closeView(view);
        // A closed view no longer listens to the page.
        QVERIFY(QMetaObject::invokeMethod(m_page, "newMagOrientation", Q_ARG(QVariant, QVariant()),
                                          Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant())));
    }

    void magnetometerClouds()
    {
        QQuickItem *view = addView(PlotterBackend::KxyzMagScatter3D);
        QVERIFY(view);
        // The page counts the clouds it has to fill: 3 while the view is open, and 0 again after
        // it is closed, as checked at the end.
        QCOMPARE(m_page->property("xyzSeries").toInt(), 3);
        // The order is ideal, raw, calibrated. The blue base colour below confirms that the second
        // one is the raw cloud.
        const QVariantList clouds = view->property("seriesList").toList();
        QCOMPARE(clouds.size(), 3);
        auto *ideal = qobject_cast<QScatter3DSeries *>(clouds[0].value<QObject *>());
        auto *raw = qobject_cast<QScatter3DSeries *>(clouds[1].value<QObject *>());
        auto *calibrated = qobject_cast<QScatter3DSeries *>(clouds[2].value<QObject *>());
        QVERIFY(ideal && raw && calibrated);
        QCOMPARE(raw->baseColor(), QColor(Qt::blue));
        // Every sample of the three tracks of each cloud (all of the same count here).
        QTRY_COMPARE(ideal->dataProxy()->itemCount(), kMagSamples[0]);
        // Polled, because the points may arrive after the view was created. The counts 300, 280
        // and 290 differ, so a mixed-up cloud cannot pass.
        QTRY_COMPARE(raw->dataProxy()->itemCount(), kMagSamples[1]);
        QTRY_COMPARE(calibrated->dataProxy()->itemCount(), kMagSamples[2]);
        const QVector3D first = raw->dataProxy()->itemAt(0)->position();
        QVERIFY(first != QVector3D());
        screenshot(view, QStringLiteral("magnetometer"));

        QObject *graph = named(view, QStringLiteral("scatterGraph"));
        QVERIFY(graph);
        // Reads the graph's own list afresh on each call. It is separate from the view's
        // `seriesList`: hiding a cloud takes it out of the graph, while the series object must
        // live on, since `raw` is used again below.
        const auto shown = [graph] {
            QList<QObject *> list;
            QQmlListReference series(graph, "seriesList");
            for (int i = 0; i < series.count(); ++i)
                list << series.at(i);
            return list;
        };
        QQuickItem *rawBox = qobject_cast<QQuickItem *>(named(view, QStringLiteral("rawBox")));
        QVERIFY(rawBox);
        // Scene coordinates are also window coordinates, so the point can go straight to
        // mouseClick. It is worked out once and used for both clicks, so the box must not move
        // when it is unchecked.
        const QPointF centreOfBox = rawBox->mapToScene(QPointF(rawBox->width() / 2, rawBox->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOfBox.toPoint());
        QCOMPARE(rawBox->property("checked").toBool(), false);
        QVERIFY(!shown().contains(raw));
        QVERIFY(shown().contains(ideal) && shown().contains(calibrated));
        // Taken while the raw cloud is hidden, as the reference for the picture made after it is
        // checked again.
        const QImage without = screenshot(view, QStringLiteral("magnetometer_noraw"));
        // The page keeps filling the removed cloud; checked again, it shows with its data.
        centre(10);
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOfBox.toPoint());
        QVERIFY(shown().contains(raw));
        // The full count is required again, so the series must neither have lost its points nor
        // have gained them twice while it was hidden.
        QTRY_COMPARE(raw->dataProxy()->itemCount(), kMagSamples[1]);
        const QImage with = screenshot(view, QStringLiteral("magnetometer_raw_again"));
        QVERIFY2(differingPixels(without, with) > 100, "the raw cloud did not come back on screen");
        closeView(view);
        QCOMPARE(m_page->property("xyzSeries").toInt(), 0);
    }

    // What the components draw, seen from +z: where their red (or any lit) pixels lie.
    void componentsDrawWhereTheyShould_data()
    {
        // `kind` selects the one component that is enabled, and `xLength` matters for the cross
        // only. With `redOnly` set the red pixels are counted, otherwise anything that is lit.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("xLength");
        QTest::addColumn<QQuaternion>("rotation");
        QTest::addColumn<QString>("redSide");
        QTest::addColumn<bool>("redOnly");
        // The camera looks from +z with +y up, so +x lies to the right in the picture. The two
        // cross rows together show that the sign of a value decides the side its arm points to.
        QTest::newRow("cross +x") << "cross" << 1.0 << QQuaternion() << "right" << true;
        QTest::newRow("cross -x") << "cross" << -1.0 << QQuaternion() << "left" << true;
        QTest::newRow("device unturned") << "device" << 1.0 << QQuaternion() << "right" << true;
        // The normal dots are fixed to the device: turned by 90 degrees about z, the red one is on top.
        QTest::newRow("device turned")
            << "device" << 1.0 << QQuaternion::fromAxisAndAngle(0, 0, 1, 90) << "top" << true;
        QTest::newRow("device turned back")
            << "device" << 1.0 << QQuaternion::fromAxisAndAngle(0, 0, 1, -90) << "bottom" << true;
        // The limb pieces: segments lie from their joint towards -x; the foot mesh loads and shows.
        QTest::newRow("schematic segment") << "schematic" << 1.0 << QQuaternion() << "left" << false;
        QTest::newRow("skeleton segment") << "skeleton" << 1.0 << QQuaternion() << "left" << false;
        QTest::newRow("foot") << "foot" << 1.0 << QQuaternion() << "any" << false;
    }

    void componentsDrawWhereTheyShould()
    {
        QFETCH(QString, kind);
        QFETCH(double, xLength);
        QFETCH(QQuaternion, rotation);
        QFETCH(QString, redSide);
        QFETCH(bool, redOnly);
        // Uses the engine of the page, so the scene sees the same import paths and registered
        // types.
        QQmlComponent component(m_plot.engine.get());
        component.setData(kComponentScene, QUrl(QStringLiteral("qrc:/qml/scenes3dcomponents.qml")));
        std::unique_ptr<QObject> scene(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        // The scene is created with its default values and changed afterwards, so the bindings on
        // these properties have to react.
        scene->setProperty("kind", kind);
        scene->setProperty("xLength", xLength);
        scene->setProperty("rotation", QVariant::fromValue(rotation));
        auto *w = qobject_cast<QQuickWindow *>(scene.get());
        QTRY_VERIFY(w->isExposed());
        const QImage image = grab(w);
        image.save(artifactDir() + QStringLiteral("/scenes3d_component_") +
                   QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + QStringLiteral(".png"));
        // A counted pixel adds to one of left and right and to one of top and bottom. Rows are
        // numbered downwards, so the smaller y values are the top; the middle column and row go to
        // right and bottom.
        int left = 0, right = 0, top = 0, bottom = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Red has to dominate, not merely be present: (200, 60, 60) passes because 200
                // exceeds 2 * 60 + 20 = 140, while (200, 100, 100) would need 220. White and grey
                // lines therefore do not count.
                const bool red =
                    c.red() >= 40 && c.red() >= 2 * c.green() + 20 && c.red() >= 2 * c.blue() + 20;
                const bool lit = qMax(c.red(), qMax(c.green(), c.blue())) >= 40;
                if (!(redOnly ? red : lit))
                    continue;
                (x < image.width() / 2 ? left : right)++;
                (y < image.height() / 2 ? top : bottom)++;
            }
        // Each name maps to the count on the wanted side and the count opposite. For "any" the
        // opposite is 0, so only the minimum number of pixels matters.
        const QMap<QString, QPair<int, int>> sides{{"right", {right, left}},
                                                   {"left", {left, right}},
                                                   {"top", {top, bottom}},
                                                   {"bottom", {bottom, top}},
                                                   {"any", {left + right, 0}}};
        // A name missing from the map gives (0, 0), which fails the check below.
        const auto pair = sides.value(redSide);
        // Needs more than 30 pixels and over three times as many as opposite, which tolerates
        // parts near the centre: 100 against 33 passes, 100 against 34 does not.
        QVERIFY2(pair.first > 30 && pair.first > 3 * pair.second,
                 qPrintable(QStringLiteral("red: left %1 right %2 top %3 bottom %4")
                                .arg(left)
                                .arg(right)
                                .arg(top)
                                .arg(bottom)));
    }

    void segmentEndPoints_data()
    {
        // At rest a segment runs from its joint at the origin to -length on x. `endRotation` is
        // applied to the skeleton only, so the schematic rows leave it at none.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("length");
        QTest::addColumn<QQuaternion>("rotation");
        QTest::addColumn<QVector3D>("translation");
        QTest::addColumn<QQuaternion>("endRotation");
        QTest::addColumn<QVector3D>("expected");
        const QQuaternion none;
        const QQuaternion z90 = QQuaternion::fromAxisAndAngle(0, 0, 1, 90);
        const QQuaternion y90 = QQuaternion::fromAxisAndAngle(0, 1, 0, 90);
        const QQuaternion y180 = QQuaternion::fromAxisAndAngle(0, 1, 0, 180);
        QTest::newRow("schematic at rest")
            << "BodySegmentSchematic" << 20.0 << none << QVector3D() << none << QVector3D(-20, 0, 0);
        // A quarter turn about z carries (-20, 0, 0) to (0, -20, 0), and adding (1, 2, 3) gives
        // (1, -18, 3). The translation comes last; if it were turned as well, the result would
        // differ.
        QTest::newRow("schematic turned and moved")
            << "BodySegmentSchematic" << 20.0 << z90 << QVector3D(1, 2, 3) << none << QVector3D(1, -18, 3);
        QTest::newRow("schematic turned back")
            << "BodySegmentSchematic" << 10.0 << y180 << QVector3D() << none << QVector3D(10, 0, 0);
        QTest::newRow("skeleton at rest")
            << "BodySegmentSkeleton" << 20.0 << none << QVector3D() << none << QVector3D(-20, 0, 0);
        // The end rotation turns the far end once more, after the segment's own rotation.
        QTest::newRow("skeleton end turned")
            << "BodySegmentSkeleton" << 20.0 << none << QVector3D(0, 5, 0) << y90 << QVector3D(0, 5, 20);
        // This row fixes the order of the turns. The turn about z first gives (0, -20, 0), which
        // the turn about y leaves alone; the other way round the end would be at (0, 0, 20).
        QTest::newRow("skeleton both turned")
            << "BodySegmentSkeleton" << 20.0 << z90 << QVector3D() << y90 << QVector3D(0, -20, 0);
    }

    void segmentEndPoints()
    {
        QFETCH(QString, type);
        QFETCH(double, length);
        QFETCH(QQuaternion, rotation);
        QFETCH(QVector3D, translation);
        QFETCH(QQuaternion, endRotation);
        QFETCH(QVector3D, expected);
        // No window is needed: the end point is a property computed from the others, not read from
        // a picture.
        QQmlComponent component(
            m_plot.engine.get(),
            QUrl(QStringLiteral("qrc:/qml/Components/3D/GonioMetry/") + type + QStringLiteral(".qml")));
        std::unique_ptr<QObject> segment(component.create());
        QVERIFY2(segment, qPrintable(component.errorString()));
        segment->setProperty("segmentLength", length);
        segment->setProperty("rotation", QVariant::fromValue(rotation));
        segment->setProperty("translation", QVariant::fromValue(translation));
        // The schematic is left out because setProperty on an object without that property would
        // quietly add a dynamic one and hide the mistake.
        if (type == QLatin1String("BodySegmentSkeleton"))
            segment->setProperty("segmentEndRotation", QVariant::fromValue(endRotation));
        const QVector3D end = vectorOf(segment->property("segmentEndPoint"));
        QVERIFY2((end - expected).length() < 1e-4f,
                 qPrintable(QStringLiteral("end %1 %2 %3").arg(end.x()).arg(end.y()).arg(end.z())));
    }

    // Without a video mapping the view says so and stays idle.
    // The arena draws the green pitch and one blue ball per player that recorded positions.
    void arenaShowsPitchAndPlayers()
    {
        // A measurement of its own, so the positions do not reach the page's fixture. It is
        // declared before the model, which is given a pointer to it, and is destroyed after it.
        PlotFixture players;
        players.measurement->addDevice(0x77);
        Track *track = players.measurement->addTrackForDevice(0x77, Track::DW1000_3DPOSITION, 0);
        track->setMeasurementId(players.measurement->getId());
        track->setDeviceSerial(0x77);
        // Both positions lie within the 20 by 10 place, the second one exactly in its middle.
        track->addVectorSample(1, {4, 3, 0});
        track->addVectorSample(2, {10, 5, 0});
        PlayerPositionsModel model;
        model.setPlaceSize(QSizeF(20, 10));
        // The spy exists before the measurement is set, so the signal is caught even if loading
        // finishes at once.
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setMeasurement(players.measurement);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        // Two samples from one device make one row: a row is a player, not a position.
        QCOMPARE(model.rowCount(), 1);

        QQmlComponent component(m_plot.engine.get());
        component.setData(kArenaScene, QUrl(QStringLiteral("qrc:/qml/arenatest.qml")));
        // Declared after the model, so the scene is destroyed first and its `players` property
        // does not outlive the model it refers to.
        std::unique_ptr<QObject> scene(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        auto *w = qobject_cast<QQuickWindow *>(scene.get());
        QTRY_VERIFY(w->isExposed());
        // The test yields true or false, which is added as 1 or 0, so the result is the number of
        // matching pixels.
        const auto count = [](const QImage &image, auto test) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += test(image.pixelColor(x, y));
            return n;
        };
        // Green must lead both other channels by 30, so a pixel like (40, 120, 40) counts while
        // white lines and grey do not.
        const auto green = [](const QColor &c) {
            return c.green() >= 60 && c.green() >= c.red() + 30 && c.green() >= c.blue() + 30;
        };
        const auto blue = [](const QColor &c) {
            return c.blue() >= 60 && c.blue() >= c.red() + 40 && c.blue() >= c.green() + 40;
        };
        const QImage empty = grab(w);
        empty.save(artifactDir() + QStringLiteral("/scenes3d_arena_empty.png"));
        // The pitch has to cover more than a tenth of the window, which is 15360 pixels at 480 by
        // 320. Blue must be absent before the players are set, so that blue found later can only
        // come from them.
        QVERIFY2(count(empty, green) > empty.width() * empty.height() / 10, "no pitch");
        QCOMPARE(count(empty, blue), 0);

        scene->setProperty("players", QVariant::fromValue<QObject *>(&model));
        QImage shown;
        // The comma expression takes a new picture at each poll and leaves the latest in `shown`,
        // which is then saved. The extra parentheses make it one expression for the macro.
        QTRY_VERIFY((shown = grab(w), count(shown, blue) > 20));
        shown.save(artifactDir() + QStringLiteral("/scenes3d_arena_player.png"));
    }

    void videoWithoutMapping()
    {
        QQuickItem *view = addView(PlotterBackend::KVideoPlotter);
        QVERIFY(view);
        QCOMPARE(view->property("title").toString(), QStringLiteral("VideoPlotter"));
        QQuickItem *label = qobject_cast<QQuickItem *>(named(view, QStringLiteral("noVideoLabel")));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->property("text").toString(), QStringLiteral("no video available / video error"));
        QCOMPARE(view->property("playerReady").toBool(), false);
        // Moving the page does not touch the (empty) player, and nothing is stored.
        centre(128, true);
        // Read after the move above, so this shows that moving the page leaves the offset as it is
        // when there is no clip.
        QCOMPARE(view->property("offsetMs").toInt(), -2000);
        screenshot(view, QStringLiteral("video_empty"));
        closeView(view);
    }

    void videoFollowsThePage()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (tool.isEmpty())
            QSKIP("gst-launch-1.0 is not installed: no clip can be made (scripts/setup.sh installs it)");
        // Three seconds at 10 frames per second, every frame a key frame so seeks land exactly.
        const QString clip = m_videoDir.filePath(QStringLiteral("clip.ogv"));
        // 30 frames at 10 per second give the three seconds. The arguments go to the program as a
        // list without a shell, so the exclamation marks need no quoting. waitForFinished also
        // returns false if the program could not start.
        QProcess make;
        make.start(tool,
                   {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=30"),
                    QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=10/1"),
                    QStringLiteral("!"), QStringLiteral("theoraenc"), QStringLiteral("keyframe-freq=1"),
                    QStringLiteral("!"), QStringLiteral("oggmux"), QStringLiteral("!"),
                    QStringLiteral("filesink"), QStringLiteral("location=") + clip});
        QVERIFY(make.waitForFinished(korvanTestTimeout(20000)));
        QCOMPARE(make.exitCode(), 0);
        Measurement *m = m_fixture->measurement;
        // The measurement has no mapping before this, so the new one gets index 0. Its offset is
        // set before the view is added, because the view has to pick up the 500 when it is
        // created.
        m->addVideoMapping(QUrl::fromLocalFile(clip));
        m->getVideoMapping(0)->setOffset(500);

        centre(0);
        QQuickItem *view = addView(PlotterBackend::KVideoPlotter);
        QVERIFY(view);
        QObject *player = view->property("player").value<QObject *>();
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(view->property("playerReady").toBool(), 10000);
        QCOMPARE(view->property("offsetMs").toInt(), 500);
        const qint64 duration = player->property("duration").toLongLong();
        // Allows one frame, 100 ms, to either side of the three seconds.
        QVERIFY(duration >= 2900 && duration <= 3100);
        // Both lambdas read the player again on each call, so they can be polled. A playback state
        // of 2 is paused and 1 is playing.
        const auto position = [player] { return player->property("position").toLongLong(); };
        const auto paused = [player] { return player->property("playbackState").toInt() == 2; };
        QTRY_VERIFY(paused());

        // Page at 1 s: the video goes to 1 s + 500 ms.
        centre(64, true);
        // 64 samples are one second, and with the offset of 500 the video belongs at 1500 ms. The
        // tolerance is one frame, as a seek can only land on a frame.
        QTRY_VERIFY(qAbs(position() - 1500) <= 100);
        QCOMPARE(view->property("positionPlotter").toDouble(), 1.0);
        // The label beside the slider shows where the paused video stands.
        QCOMPARE(named(view, QStringLiteral("positionLabel"))->property("text").toString(),
                 QStringLiteral("00:00:01:%1 | %2 ms")
                     .arg(position() % 1000, 3, 10, QLatin1Char('0'))
                     .arg(position()));
        screenshot(view, QStringLiteral("video_clip"));

        // Before the video's start: paused at its start.
        call(view, "seek", {-1.0});
        // The target would be -1000 + 500 = -500 ms, which has to be held at 0.
        QTRY_COMPARE(position(), 0);
        QVERIFY(paused());
        // Past its end: paused at its end.
        call(view, "seek", {10.0});
        // The target would be 10500 ms in a clip of about 3000, so it is held at the end. The
        // player must pause there, not stop, or the last picture would be lost.
        QTRY_VERIFY(qAbs(position() - duration) <= 100);
        QVERIFY(paused());

        // Unlocked, the page moves alone and the offset follows, so re-locking keeps the new alignment.
        call(view, "seek", {1.0});
        // Back to a known alignment before the lock is released: data at 1000 ms, video near 1500.
        QTRY_VERIFY(qAbs(position() - 1500) <= 100);
        view->setProperty("syncLock", false);
        const qint64 before = position();
        call(view, "seek", {0.25});
        // With the video near 1500 ms and the data now at 250, the offset becomes about 1250.
        // Locked again, 250 + 1250 leads back to the same frame, so nothing jumps.
        QCOMPARE(view->property("offsetMs").toLongLong(), before - 250);
        QCOMPARE(position(), before);
        view->setProperty("syncLock", true);

        // Move data by +100: the offset drops by 100 and the page moves by 100 ms of data.
        const int offset = view->property("offsetMs").toInt();
        call(view, "moveData", {100});
        QCOMPARE(view->property("offsetMs").toInt(), offset - 100);
        // Data time is video time minus offset. Starting from about 1250 the offset drops to 1150,
        // so the data stands at 1500 - 1150 = 350 ms, up from 250; at 64 samples per second that
        // is 22.4, rounded to sample 22.
        const double dataMs = position() - (offset - 100);
        QCOMPARE(m_page->property("centerSampleNumber").toInt(),
                 int(std::lround(dataMs / 1000 * m->getSamplingRate())));

        // Save stores the offset in the mapping.
        call(view, "saveOffset");
        // Compared only after the explicit save. The value includes both the change made while
        // unlocked and the move by 100.
        QCOMPARE(m->getVideoMapping(0)->getOffset(), offset - 100);

        // Space on the page plays and pauses the video.
        qobject_cast<QQuickItem *>(m_page)->forceActiveFocus();
        // The key goes to the window, which passes it to the item with active focus; without the
        // focus set above, the page might not receive it.
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE(player->property("playbackState").toInt(), 1);
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY(paused());
        closeView(view);
        // The measurement is shared, so the mapping is taken out again, after the view that plays
        // it has been closed.
        m->deleteVideoMapping(0);
    }
};

// The moc output is included below because a class with Q_OBJECT that is defined in a source file
// needs its generated code in that same file.
KORVAN_TEST_MAIN_IMPL(TestScenes3d, QApplication)
#include "xvfb_scenes3d.moc"
