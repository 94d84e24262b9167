#pragma once

#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QtTest>

// Drives a QML window as a user would: finds items by object name (in the
// visual tree, among the window's objects and in popups), clicks them, and
// keeps screenshots under the build's artifacts folder.
class ScreenDriver
{
public:
    explicit ScreenDriver(QQuickWindow *window = nullptr) : m_window(window) {}
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // By object name; a shown one first.
    QQuickItem *item(const QString &name) const
    {
        QList<QQuickItem *> items;
        QQuickItem *root = m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem()
                                                                 : m_window->contentItem();
        collect(root, name, items);
        items += m_window->findChildren<QQuickItem *>(name);
        if (QObject *popup = m_window->findChild<QObject *>(name))
            if (auto *popupItem = popup->property("contentItem").value<QQuickItem *>())
                if (auto *frame = popupItem->parentItem())
                    items << frame;
        for (QQuickItem *found : items)
            if (found->isVisible())
                return found;
        return items.isEmpty() ? nullptr : items.first();
    }

    // Popups are not in the visual tree and the pages made by a repeater are
    // not the window's children: both trees are searched.
    QObject *object(const QString &name) const
    {
        if (QObject *found = m_window->findChild<QObject *>(name))
            return found;
        return findObject(m_window->contentItem(), name);
    }

    bool shown(const QString &name) const
    {
        QObject *found = object(name);
        return found && found->property("visible").toBool();
    }

    // By object name among the items of one named popup (a dialog's own
    // buttons share their names with every other dialog's).
    QQuickItem *itemIn(const QString &popupName, const QString &name) const
    {
        QObject *popup = object(popupName);
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        QQuickItem *frame = content ? content->parentItem() : nullptr;
        if (!frame)
            return nullptr;
        QList<QQuickItem *> items;
        collect(frame, name, items);
        for (QQuickItem *found : items)
            if (found->isVisible())
                return found;
        return items.isEmpty() ? nullptr : items.first();
    }

    bool click(const QString &name) const { return click(item(name)); }
    bool clickIn(const QString &popupName, const QString &name) const
    {
        return click(itemIn(popupName, name));
    }

    static bool clickable(const QQuickItem *target)
    {
        return target && target->isVisible() && target->isEnabled();
    }

    bool click(QQuickItem *target) const
    {
        if (!clickable(target))
            return false;
        // A page just shown is laid out on a later frame: a click at where its control stood
        // before lands on whatever comes there (once the Kits page's "Export Kits", whose modal
        // file dialog then took every later click).
        waitUntilStill(target);
        if (!clickable(target))
            return false;
        QTest::mouseMove(m_window, centreOf(target));
        QTest::qWait(50);
        const QPoint centre = centreOf(target);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, centre, 20);
        return true;
    }

    static QPoint centreOf(const QQuickItem *target)
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // Waits (a bounded while) until the item's place in the window stays the same for a few frames.
    static void waitUntilStill(const QQuickItem *target)
    {
        QRectF last = target->mapRectToScene(target->boundingRect());
        const QDeadlineTimer deadline = korvanTestDeadline(5000);
        for (int steady = 0; steady < 3 && !deadline.hasExpired();) {
            QTest::qWait(20);
            const QRectF now = target->mapRectToScene(target->boundingRect());
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
    }

    // Clicks until the condition holds: a click right after a window grab is
    // now and then lost. Once the control has gone (it hides or disables
    // itself when clicked) or five clicks are spent, the work the click
    // started may still be under way on a busy machine: wait for it.
    template <typename Condition> bool clickUntil(const QString &name, Condition condition) const
    {
        // Pages and dialogs are loaded asynchronously: on a busy machine the control may not be
        // there, shown or enabled yet when the step starts.
        const QDeadlineTimer shown = korvanTestDeadline(20000);
        while (!clickable(item(name)) && !shown.hasExpired())
            QTest::qWait(20);
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!click(name)) {
                if (attempt == 0)
                    return false;
                break;
            }
            const QDeadlineTimer deadline = korvanTestDeadline(1000);
            while (!deadline.hasExpired()) {
                if (condition())
                    return true;
                QTest::qWait(20);
            }
        }
        const QDeadlineTimer settle = korvanTestDeadline(20000);
        while (!settle.hasExpired()) {
            if (condition())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    static int distinctColours(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return colours.size();
    }

    // Screenshots are written with light compression: the default level took a
    // sixth of a screen road's CPU time, for files a fifth smaller.
    static constexpr int ScreenshotQuality = 85;

    // Saves a screenshot as artifacts/<name>.png; the path, empty when it failed.
    QString screenshot(const QString &name, QImage *image = nullptr) const
    {
        const QImage grabbed = grab();
        if (image)
            *image = grabbed;
        const QString dir = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + QStringLiteral("/artifacts");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (grabbed.isNull() || !grabbed.save(file, "PNG", ScreenshotQuality)) {
            qWarning("screenshot %s not saved (%dx%d)", qPrintable(file), grabbed.width(), grabbed.height());
            return QString();
        }
        return file;
    }

    // The window's content as drawn (popups included). The window's own grab
    // gives nothing on the offscreen platform; an item grab renders anew.
    QImage grab() const
    {
        const QSharedPointer<QQuickItemGrabResult> result = m_window->contentItem()->grabToImage();
        if (!result)
            return QImage();
        QEventLoop loop;
        QObject::connect(result.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (result->image().isNull())
            loop.exec();
        return result->image();
    }

    // Every item below root (in the visual tree) with that object name.
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
    {
        if (root->objectName() == name)
            found << root;
        for (QQuickItem *child : root->childItems())
            collect(child, name, found);
    }

private:
    static QObject *findObject(QQuickItem *root, const QString &name)
    {
        if (QObject *direct = root->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return direct;
        for (QQuickItem *child : root->childItems())
            if (QObject *found = findObject(child, name))
                return found;
        return nullptr;
    }

    QQuickWindow *m_window;
};
