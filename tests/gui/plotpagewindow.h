#pragma once

// A plotter page in a window of its own, over a measurement that is stored and
// then dropped from memory, so the page loads it as in the application: what
// the screen tests of the plot views share.

#include "edition.h"
#include "editions.h"
#include "guimanager.h"
#include "korvanhelper.h"
#include "plotfixture.h"
#include "plotterbackend.h"
#include "processorcontroller.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrl>

#include <memory>

// The folder (build/artifacts) where screen tests keep their screenshots.
inline QString artifactDir()
{
    const QString root = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR", QDir::currentPath());
    const QString dir = root + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

class PlotPageWindow
{
public:
    // Stores the fixture's measurement, unloads it and shows the harness (a window whose
    // property "page" is the plotter page). Returns what went wrong, empty when all went well.
    QString open(PlotFixture &fixture, const char *harness, const QString &url)
    {
        if (!fixture.measurement->saveToDisk() || !fixture.measurement->saveAllDeviceData())
            return QStringLiteral("the measurement could not be stored");
        fixture.measurement->unloadAllData();
        // The session's folder of screen settings, which the root object makes in the application.
        QDir().mkpath(KorvanHelper::instance()->getJsObjectPath());
        backend = std::make_unique<PlotterBackend>(&fixture.controller);
        GuiManager::registerQmlTypes();
        // The soldier plotter window is its edition's resource and imports its kit enumerations.
        registerEditions();
        ProcessorController::registerQmlTypes();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine = std::make_unique<QQmlEngine>();
        GuiManager::prepareMaterial(engine.get());
        engine->rootContext()->setContextProperty(QStringLiteral("helper"), KorvanHelper::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("plotterBackend"), backend.get());
        // The page's plot chooser reads the device list and the edition, as the root gives them.
        engine->rootContext()->setContextProperty(QStringLiteral("devModel"),
                                                  QVariant::fromValue<QObject *>(nullptr));
        engine->rootContext()->setContextProperty(QStringLiteral("selectedApp"), int(KorvanApp::VELOR));
        QQmlComponent component(engine.get());
        component.setData(harness, QUrl(url));
        window.reset(component.create());
        if (!window)
            return component.errorString();
        page = window->property("page").value<QObject *>();
        return page ? QString() : QStringLiteral("the harness has no page");
    }

    // Window first, then the engine, then the back end its series were filled by.
    void close()
    {
        window.reset();
        engine.reset();
        backend.reset();
    }

    std::unique_ptr<PlotterBackend> backend;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> window;
    QObject *page = nullptr;
};
