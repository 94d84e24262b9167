// Cold starts of the korvan program: every iteration starts a new process, pinned to one core, on
// a virtual X display (Xvfb, Qt Quick on Mesa's software OpenGL unless QT_QUICK_BACKEND says
// otherwise), in a session that already holds measurements and kits and has been opened once
// before, as a user's next start finds it. It reads the figures the program logs when its main
// window's first frame is swapped: the process CPU time, the object graph's time, the QML engine
// with the main screen, and the time from there to the frame.
//
// The floor is measured in the same iteration, pinned to the same core: this program started again
// as a minimal QML window ("--minimal-window plain": a Window with a Text; "--minimal-window
// controls": a Quick Controls ApplicationWindow in the Material style with a Label), which needs
// what every Qt Quick program needs (loader, Qt, the platform plugin, OpenGL) and nothing of ours.
// ratio_floor is the plain window's CPU time divided by korvan's.
//
// Each start finds the caches the previous one left (compiled QML, shader caches) unless the
// benchmark's argument empties them first.
//
// Run it pinned, e.g. `taskset -c 4,5 bench_startup`: the programs under test run on the last core
// of that set (or KORVAN_STARTUP_CPU), the benchmark and Xvfb on any of them. Repeated starts find
// the program's files in the page cache.
#include "benchsupport.h"

#include "edition.h"
#include "kit.h"
#include "korvanfactory.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "track.h"
#include "tracklist.h"
#include "veloredition.h"
#include "velorkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QByteArray kCpuLine = " CPU time to first frame:";

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The floor: a QML window with nothing of ours, reporting as korvan does.
int runMinimalWindow(int argc, char **argv, bool controls)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // As korvan chooses on one processor.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QQmlApplicationEngine engine;
    QByteArray qml;
    if (controls) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml = "import QtQuick 2.15\nimport QtQuick.Controls 2.15\n"
              "ApplicationWindow { visible: true; width: 1200; height: 860; title: \"floor\"\n"
              "    Label { anchors.centerIn: parent; text: \"Korvan\" } }\n";
    } else {
        qml = "import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
              "Window { visible: true; width: 1200; height: 860; title: \"floor\"\n"
              "    Text { anchors.centerIn: parent; text: \"Korvan\" } }\n";
    }
    engine.loadData(qml);
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("%s %.1f\n", kCpuLine.constData(), processCpuMs());
        std::fflush(stdout);
    });
    return app.exec();
}

struct Figures
{
    bool ok = false;
    double wallMs = 0;  // from the start of the process to the first-frame line
    double cpuMs = 0;   // the process's CPU time when its first frame was swapped
    double graphMs = 0; // the root object's construction before the QML engine
    double guiMs = 0;   // the QML engine and the main screen's load
    double frameMs = 0; // from the main screen's load to the first frame
};

double loggedNumber(const QByteArray &log, const QByteArray &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(label)) +
                                     QStringLiteral("\\s*([0-9.]+)"));
    return pattern.match(QString::fromUtf8(log)).captured(1).toDouble();
}

class Display
{
public:
    Display()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_xvfb.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (m_xvfb.waitForStarted() && !number.contains('\n') && clock.elapsed() < 20000 &&
               m_xvfb.state() == QProcess::Running) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_name = ":" + number.trimmed();
    }
    ~Display()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
    QByteArray name() const { return m_name; }

private:
    QProcess m_xvfb;
    QByteArray m_name;
};

// The core the measured programs run on: KORVAN_STARTUP_CPU, else the last one this process may use.
int measuredCpu()
{
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("KORVAN_STARTUP_CPU", &ok);
    if (ok)
        return chosen;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &cpus))
            last = cpu;
    return last;
}

// A session with stored measurements (each with two kits and a short track) and kits, opened once
// by the program before the measured starts.
class Session
{
public:
    static constexpr int kMeasurements = 12;
    static constexpr int kKits = 8;

    Session()
    {
        m_display = std::make_unique<Display>();
        Helper *settings = Helper::instance();
        settings->setSetting(QStringLiteral("Gui/GuiShowWelcomeScreen"), false);
        // Only the start-up figures reach standard output.
        settings->setSetting(QStringLiteral("Logging/LoggingFilter"),
                             QStringLiteral("*.debug=false\n*.info=false\nkv.Timing.debug=true"));
        KorvanHelper::instance()->assureAllDirectoriesExist();
        storeData();
        m_cpu = measuredCpu();
        // The first start makes what a first start makes (device records, caches); it is not measured.
        start(program(), {});
    }

    bool ready() const { return !m_display->name().isEmpty(); }
    int cpu() const { return m_cpu; }
    static QString program() { return QStringLiteral(KORVAN_PROGRAM); }

    // withoutCaches: the user's cache folder is emptied first (compiled QML, Mesa's and Qt's shader
    // caches), as on the first start after an installation.
    Figures start(const QString &path, const QStringList &arguments, bool withoutCaches = false) const
    {
        if (withoutCaches)
            QDir(TestEnvironment::current()->root() + QStringLiteral("/home/.cache")).removeRecursively();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromLatin1(m_display->name()));
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        env.remove("QT_LOGGING_RULES");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(TestEnvironment::current()->root());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer wall;
        wall.start();
        // KORVAN_STARTUP_WRAPPER runs each start under a tool, e.g. "perf record -g -o /tmp/start.data".
        const QStringList wrapper =
            qEnvironmentVariable("KORVAN_STARTUP_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        process.start(QStringLiteral("taskset"),
                      QStringList{"-c", QString::number(m_cpu)} + wrapper + QStringList{path} + arguments);
        QByteArray log;
        Figures figures;
        while (process.state() != QProcess::NotRunning && wall.elapsed() < 60000) {
            process.waitForReadyRead(20);
            log += process.readAllStandardOutput();
            const int at = log.indexOf(kCpuLine);
            if (at >= 0 && log.indexOf('\n', at) > at) {
                figures.wallMs = double(wall.nsecsElapsed()) / 1e6;
                figures.ok = true;
                break;
            }
        }
        // A tool given as wrapper writes its results when asked to end, not when killed.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
        if (!figures.ok) {
            std::fprintf(stderr, "%s gave no first frame:\n%s\n", qPrintable(path), log.constData());
            return figures;
        }
        figures.cpuMs = loggedNumber(log, kCpuLine);
        figures.graphMs = loggedNumber(log, " Time to init Gui:");
        figures.guiMs = loggedNumber(log, " Time after init Gui:") - figures.graphMs;
        figures.frameMs = loggedNumber(log, " Time to first frame after init Gui:");
        return figures;
    }

private:
    void storeData()
    {
        QList<quint64> kitIds;
        for (int k = 0; k < kKits; ++k) {
            VelorKit kit(0x5100 + quint64(k));
            kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Soldier %1").arg(k + 1));
            kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, QString::number(0xA000 + k, 16));
            kit.saveToDisk();
            kitIds << kit.getId();
        }
        const QDateTime first(QDate(2026, 3, 2), QTime(8, 0));
        for (int i = 0; i < kMeasurements; ++i) {
            Measurement m(nullptr, 0x7100 + quint64(i));
            m.setMeasurementType(KorvanApp::VELOR);
            m.setSamplingRate(64);
            m.setLabelText(QStringLiteral("Exercise %1").arg(i + 1));
            m.setStartTime(first.addDays(i));
            m.setStopTime(first.addDays(i).addSecs(3600));
            for (int k = 0; k < 2; ++k) {
                VelorKit kit(kitIds.at((2 * i + k) % kKits));
                kit.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Soldier %1").arg(k + 1));
                kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, QString::number(0xA000 + k, 16));
                m.addKitCopy(&kit);
            }
            Track *track =
                m.getTrackList(0xA000)->AddTrack(KorvanFactory::createTrack(Track::MPU9250_ACC_X_RAW), true);
            std::vector<quint32> numbers(64 * 60);
            std::vector<double> values(numbers.size());
            for (size_t s = 0; s < numbers.size(); ++s) {
                numbers[s] = quint32(s);
                values[s] = double(s % 64) / 64.0;
            }
            track->addScalarSamples(numbers.data(), values.data(), int(numbers.size()));
            track->saveAndReleaseAll();
            m.saveToDisk();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<Display> m_display;
    int m_cpu = 0;
};

Session &session()
{
    static Session s;
    return s;
}

void BM_ColdStart(benchmark::State &state)
{
    Session &s = session();
    if (!s.ready()) {
        state.SkipWithError("no Xvfb display");
        return;
    }
    const QString self = QCoreApplication::applicationFilePath();
    Figures korvan, plain, controls;
    const bool withoutCaches = state.range(0) != 0;
    for (auto _ : state) {
        plain = s.start(self, {"--minimal-window", "plain"}, withoutCaches);
        controls = s.start(self, {"--minimal-window", "controls"}, withoutCaches);
        korvan = s.start(Session::program(), {}, withoutCaches);
        if (!korvan.ok || !plain.ok || !controls.ok) {
            state.SkipWithError("a program gave no first frame");
            return;
        }
        state.SetIterationTime(korvan.wallMs / 1e3);
    }
    state.counters["cpu_s"] = korvan.cpuMs / 1e3;
    state.counters["graph_ms"] = korvan.graphMs;
    state.counters["engine_ms"] = korvan.guiMs;
    state.counters["frame_ms"] = korvan.frameMs;
    // Process start, libraries, the application object and the settings, before the root object.
    state.counters["before_root_ms"] = korvan.wallMs - korvan.graphMs - korvan.guiMs - korvan.frameMs;
    state.counters["floor_cpu_s"] = plain.cpuMs / 1e3;
    state.counters["floor_wall_s"] = plain.wallMs / 1e3;
    state.counters["controls_cpu_s"] = controls.cpuMs / 1e3;
    state.counters["ratio_floor"] = plain.cpuMs / korvan.cpuMs;
    state.counters["cpu"] = s.cpu();
}

double minimum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

// Argument 0: the caches a previous start left; 1: none (the first start after an installation).
BENCHMARK(BM_ColdStart)
    ->ArgName("no_caches")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum);

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--minimal-window") == 0)
        return runMinimalWindow(argc, argv, qstrcmp(argv[2], "controls") == 0);
    // The stored measurements it starts with carry their kits.
    registerVelorEdition();
    // Nine starts unless the command line asks for another number.
    std::vector<char *> args(argv, argv + argc);
    static char nineStarts[] = "--benchmark_repetitions=9";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return qstrncmp(a, "--benchmark_repetitions", 23) == 0; }))
        args.insert(args.begin() + 1, nineStarts);
    int count = int(args.size());
    args.push_back(nullptr);
    return runQuietBenchmarks<QCoreApplication>(count, args.data());
}
