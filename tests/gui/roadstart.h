#pragma once

// Start-up shared by the road tests, which run the application in their own process: simulated
// devices on pseudo-terminals, a virtual X display, the main window shown.
#include "childprocess.h"
#include "guimanager.h"
#include "korvan.h"
#include "testenvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSize>
#include <QtTest>

#include <cstdio>
#include <unistd.h>
#include <vector>

// Starts the simulator with `arguments` (see startSimulator()) and offers its ports to the
// application this process makes next (KORVAN_EXTRA_SERIAL_PORTS). Returns the devices' serials in
// the simulator's order; fewer than `devices` when it did not report them all, and then no port is
// offered.
inline QStringList startRoadDevices(QProcess &devsim, const QStringList &arguments, int devices)
{
    const SimulatedDevices found = startSimulator(devsim, arguments, devices);
    if (found.ports.size() == devices)
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", found.ports.join(QLatin1Char(':')).toLocal8Bit());
    return found.serials;
}

// The application's main window.
inline QQuickWindow *mainWindow(const Korvan &root)
{
    const auto roots = root.guiManager()->engine()->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

// Shows the main window at `size` (the whole of its screen's available area when empty) and waits
// until it is exposed; nullptr when there is no window or it was not exposed in time.
inline QQuickWindow *showMainWindow(const Korvan &root, const QSize &size = QSize())
{
    QQuickWindow *window = mainWindow(root);
    if (!window)
        return nullptr;
    if (size.isEmpty())
        window->setGeometry(window->screen()->availableGeometry());
    else
        window->resize(size);
    return QTest::qWaitForWindowExposed(window, korvanTestTimeout(30000)) ? window : nullptr;
}

// Runs this program again under xvfb-run, on a display of one screen of `screen` pixels (e.g.
// "1366x768"), and never returns from that; returns true once it runs there, false when xvfb-run
// could not be started.
inline bool runOnVirtualDisplay(int argc, char *argv[], const QByteArray &screen)
{
    if (qEnvironmentVariableIsSet("KORVAN_UNDER_XVFB"))
        return true;
    qputenv("KORVAN_UNDER_XVFB", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QByteArray server = "-screen 0 " + screen + "x24";
    std::vector<char *> args{const_cast<char *>(KORVAN_XVFB_RUN), server.data()};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(KORVAN_XVFB_RUN, args.data());
    perror(KORVAN_XVFB_RUN);
    return false;
}

// The screen a road runs on: a laptop's unless the test names another (KORVAN_TEST_SCREEN, e.g.
// 1920x1080).
inline QByteArray roadScreen()
{
    return qEnvironmentVariableIsEmpty("KORVAN_TEST_SCREEN") ? QByteArray("1366x768")
                                                             : qgetenv("KORVAN_TEST_SCREEN");
}

// The main() of a road test: runs Test on a virtual X display of `screen`, in the test environment,
// with an application at 96 dpi. softwareGl: the screens draw with OpenGL (plots), through Mesa's
// software renderer.
template <typename Test>
int runRoad(int argc, char *argv[], const QByteArray &screen, bool softwareGl = false)
{
    if (softwareGl)
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    if (!runOnVirtualDisplay(argc, argv, screen))
        return 1;
    TestEnvironment environment;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Test tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
