#pragma once

// What the soldier edition's roads ask of the application's screens: items and dialogs by name,
// the root context's objects, the buttons of a kit's row and the visualisation window. A road's
// test class derives from it (after QObject) and makes the root object it drives.
#include "guimanager.h"
#include "korvan.h"
#include "roadstart.h"
#include "screendriver.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QtTest>

#include <functional>
#include <memory>

class VelorRoadScreen
{
protected:
    std::unique_ptr<Korvan> m_root;

    QQuickWindow *window() const { return mainWindow(*m_root); }
    ScreenDriver driver() const { return ScreenDriver(window()); }
    QQuickItem *item(const QString &name) const { return driver().item(name); }
    QObject *object(const QString &name) const { return driver().object(name); }
    bool shown(const QString &name) const { return driver().shown(name); }
    bool click(const QString &name) const { return driver().click(name); }
    bool opened(const QString &name) const
    {
        QObject *found = object(name);
        return found && found->property("opened").toBool();
    }
    bool visible(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    template <typename Condition> bool clickUntil(const QString &name, Condition condition) const
    {
        return driver().clickUntil(name, condition);
    }
    QObject *contextObject(const char *name) const
    {
        return m_root->guiManager()->engine()->rootContext()->contextProperty(name).value<QObject *>();
    }
    QQuickItem *positiveButton(const QString &dialog) const
    {
        QObject *found = object(dialog);
        return found ? found->property("positiveButton").value<QQuickItem *>() : nullptr;
    }
    // An item named `name` inside the item named `within` (a list row).
    QQuickItem *itemWithin(const QString &within, const QString &name) const
    {
        QQuickItem *row = item(within);
        if (!row)
            return nullptr;
        QList<QQuickItem *> found;
        ScreenDriver::collect(row, name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QQuickItem *itemIn(QQuickWindow *in, const QString &name)
    {
        QList<QQuickItem *> found;
        ScreenDriver::collect(in->contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The visualisation window of a kit, when one is open.
    QQuickWindow *visualisationWindow() const
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && quick != window() && quick->isVisible() &&
                itemIn(quick, QStringLiteral("dashboard")))
                return quick;
        }
        return nullptr;
    }
    int kitsProcessed() const
    {
        return contextObject("kitInMeasurementModel")->property("KitsProcessed").toInt();
    }
    // The summary rows of a kit's dashboard, opened from the kit's eye button; `shown` gets the
    // visualisation window (a road's step) before it closes. Empty when it could not be opened.
    QVariantList dashboardRowsOf(const QString &kitName, const std::function<void(QQuickWindow *)> &shown)
    {
        QQuickItem *eye = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((eye = itemWithin("kitRow_" + kitName, "kitEyeButton")) &&
                                         eye->isVisible() && eye->isEnabled(),
                                     30000);
        }();
        if (!eye || !driver().click(eye))
            return {};
        QQuickWindow *vis = nullptr;
        [&] { QTRY_VERIFY((vis = visualisationWindow()) != nullptr); }();
        if (!vis)
            return {};
        QObject *dashboard = itemIn(vis, QStringLiteral("dashboard"));
        QVariantList rows;
        const QDeadlineTimer deadline = korvanTestDeadline(30000);
        while (!deadline.hasExpired() && (rows = dashboard->property("summaryRows").toList()).size() < 2)
            QTest::qWait(100);
        shown(vis);
        vis->close();
        [&] { QTRY_VERIFY(!visualisationWindow()); }();
        return rows;
    }
};
