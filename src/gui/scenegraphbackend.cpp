/*
 * Tries out an OpenGL context on an offscreen surface and switches Qt Quick to the software
 * renderer only if that fails. The trial is skipped when the environment or the program has
 * already named a backend.
 */
#include "scenegraphbackend.h"

#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// One context made current on an offscreen surface: what Qt Quick's first frame needs.
bool openGLContextAvailable()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

} // namespace

bool chooseSceneGraphBackend()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE") ||
        !QQuickWindow::sceneGraphBackend().isEmpty())
        return false;
    if (openGLContextAvailable())
        return false;
    qWarning().noquote()
        << "No OpenGL context can be made on the platform" << QGuiApplication::platformName()
        << "- the screens are drawn by the software renderer; 3D and OpenGL plots are not available.";
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return true;
}
