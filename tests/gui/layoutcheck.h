#pragma once

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsWidget>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <vector>

// Walks the items a window shows and lists what a user could not read: a
// visible text that is elided or cut, or a control cut, by a parent that clips (a scrollable
// view cutting what scrolls is fine), two texts or a text and a control
// drawn over each other, a text a chart draws itself (axis labels and titles,
// its title, its legend) that the chart shortened or that runs past its edge,
// a snackbar's message that a popup lies over, and a window or popup that does
// not fit on the screen. Popups are otherwise compared only with their own items:
// they lie over the page on purpose. An empty list means the layout passed.
class LayoutCheck
{
public:
    // The window, its items and every open popup. The window must lie
    // inside its screen's available area.
    static QStringList check(QQuickWindow *window)
    {
        QStringList problems;
        if (!window || !window->isVisible())
            return problems;
        // Layouts place their items when the window is polished for its next frame: items a page
        // has just loaded stand at their origin until then, and items made asynchronously come
        // over several frames (on a loaded machine, many). Render frames until two in a row place
        // every item alike, so the check sees what the user would see.
        QQuickItem *root =
            window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        QByteArray placed;
        for (int frame = 0; frame < kMaxSettleFrames; ++frame) {
            window->grabWindow();
            const QByteArray now = placement(root);
            if (now == placed)
                break;
            placed = now;
            QTest::qWait(16);
        }
        const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect();
        const QRect frame = window->frameGeometry().isValid() ? window->frameGeometry() : window->geometry();
        if (screen.isValid() && !screen.contains(frame))
            problems << QStringLiteral("window %1 (%2x%3 at %4,%5) does not fit the screen %6x%7")
                            .arg(describe(window->contentItem()))
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(screen.width())
                            .arg(screen.height());
        problems += checkItem(root);
        return problems;
    }

    // Every window of the application that is shown.
    static QStringList checkAllWindows()
    {
        QStringList problems;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                problems += check(quick);
        return problems;
    }

    // No page push or pop and no popup opening or closing under way in any
    // window: a layout is checked once it stands still.
    static bool settled()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            for (QObject *object : quick->findChildren<QObject *>())
                if (!standsStill(object))
                    return false;
            // Items a Repeater or a view made have no QObject parent in the window: walk the items
            // too (and what they own, such as their popups). A page loading in a Repeater's page
            // area is shown, half made, before its Loader is ready.
            QQuickItem *root = quick->contentItem()->parentItem() ? quick->contentItem()->parentItem()
                                                                  : quick->contentItem();
            std::vector<QQuickItem *> open{root};
            while (!open.empty()) {
                QQuickItem *item = open.back();
                open.pop_back();
                if (!standsStill(item))
                    return false;
                for (QObject *owned : item->children())
                    if (!owned->isWidgetType() && !qobject_cast<QQuickItem *>(owned) && !standsStill(owned))
                        return false;
                for (QQuickItem *child : item->childItems())
                    open.push_back(child);
            }
        }
        return true;
    }

    // The items below root, which must be shown in a window.
    static QStringList checkItem(QQuickItem *root)
    {
        LayoutCheck walk(root);
        return walk.m_problems;
    }

private:
    static constexpr int kMaxSettleFrames = 100;

    static bool standsStill(const QObject *object)
    {
        if (object->inherits("QQuickStackView") && object->property("busy").toBool())
            return false;
        if (object->inherits("QQuickPopup") &&
            object->property("visible").toBool() != object->property("opened").toBool())
            return false;
        // Loader.Loading: an asynchronous page or part still being made.
        return !(object->inherits("QQuickLoader") && object->property("status").toInt() == 2);
    }

    // Where every shown item below root stands in its parent, as one comparable value. What
    // layouts set (position and size) counts; rotation and opacity, which animations change while
    // the layout stands, do not.
    static QByteArray placement(QQuickItem *root)
    {
        QByteArray print;
        std::vector<QQuickItem *> open{root};
        while (!open.empty()) {
            QQuickItem *item = open.back();
            open.pop_back();
            if (!item->isVisible())
                continue;
            const quintptr address = quintptr(item);
            const double values[] = {item->x(), item->y(), item->width(), item->height()};
            print.append(reinterpret_cast<const char *>(&address), sizeof address);
            print.append(reinterpret_cast<const char *>(values), sizeof values);
            for (QQuickItem *child : item->childItems())
                open.push_back(child);
        }
        return print;
    }

    struct Shown
    {
        QQuickItem *item;
        QRectF rect;       // in scene coordinates, cut to what its clipping parents show
        QQuickItem *layer; // the popup it belongs to, or null for the window itself
    };

    QStringList m_problems;
    std::vector<Shown> m_texts;
    std::vector<Shown> m_controls;
    // The frames of the popups shown (their layer is themselves).
    std::vector<Shown> m_popups;
    QRectF m_windowRect;

    explicit LayoutCheck(QQuickItem *root)
    {
        if (!root || !root->window())
            return;
        m_windowRect = QRectF(0, 0, root->window()->width(), root->window()->height());
        walk(root, nullptr);
        compare();
    }

    static bool inherits(const QObject *object, const char *className) { return object->inherits(className); }

    static bool isQmlType(const QQuickItem *item, const char *name)
    {
        for (const QMetaObject *meta = item->metaObject(); meta; meta = meta->superClass()) {
            const QByteArray cls(meta->className());
            if (cls == name || cls.startsWith(QByteArray(name) + "_QMLTYPE_") ||
                cls.startsWith(QByteArray(name) + "_QML_"))
                return true;
        }
        return false;
    }

    static bool isText(const QQuickItem *item) { return inherits(item, "QQuickText"); }

    static bool isChart(const QQuickItem *item) { return inherits(item, "QtCharts::DeclarativeChart"); }

    // A chart lays out and draws its texts in a graphics scene of its own: a text that has no room
    // is shortened to end in "...", and one placed past the chart's edge is cut off.
    void checkChartTexts(const QQuickItem *chart)
    {
        // The chart lays itself out on a posted request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QStringList elided, pastEdge;
        for (QGraphicsScene *scene : chart->findChildren<QGraphicsScene *>()) {
            for (QGraphicsItem *item : scene->items()) {
                auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                if (!text || !text->isVisible() || text->effectiveOpacity() <= 0.01)
                    continue;
                const QString shown = text->toPlainText().trimmed();
                if (shown.isEmpty())
                    continue;
                if (shown.endsWith(QLatin1String("...")))
                    elided << QLatin1Char('\'') + shown + QLatin1Char('\'');
                QGraphicsItem *top = text->topLevelItem();
                if (!top || !top->isWidget())
                    continue;
                // The chart's picture is its top widget's size, from the scene's origin.
                const QRectF area(QPointF(0, 0), static_cast<QGraphicsWidget *>(top)->size());
                const QRectF drawn = text->sceneBoundingRect();
                if (!area.adjusted(-1.5, -1.5, 1.5, 1.5).contains(drawn))
                    pastEdge << QStringLiteral("'%1' (%2 in %3)").arg(shown, rectText(drawn), rectText(area));
            }
        }
        if (!elided.isEmpty())
            m_problems << QStringLiteral("chart texts %1 (in %2) are elided")
                              .arg(elided.join(QStringLiteral(", ")), describe(chart));
        if (!pastEdge.isEmpty())
            m_problems << QStringLiteral("chart texts %1 (in %2) run past the chart's edge")
                              .arg(pastEdge.join(QStringLiteral(", ")), describe(chart));
    }

    // Something a user clicks or reads a value from; its inside is its own business.
    static bool isControl(const QQuickItem *item)
    {
        if (inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit"))
            return true;
        if (inherits(item, "QQuickControl"))
            return !inherits(item, "QQuickPane") && !inherits(item, "QQuickContainer") &&
                   !inherits(item, "QQuickScrollBar") && !inherits(item, "QQuickScrollIndicator") &&
                   !inherits(item, "QQuickLabel") && !inherits(item, "QQuickToolTip") &&
                   !inherits(item, "QQuickStackView");
        for (const char *name : {"IconButton", "ActionButton", "MenuField", "ProgressCircle"})
            if (isQmlType(item, name))
                return true;
        return false;
    }

    // A button the user tells from others only by what it draws inside.
    static bool isButton(const QQuickItem *item)
    {
        if (inherits(item, "QQuickButton"))
            return true;
        for (const char *name : {"IconButton", "ActionButton"})
            if (isQmlType(item, name))
                return true;
        return false;
    }

    // A shown text with something in it, or a loaded image, below the item.
    static bool drawsSomething(const QQuickItem *item)
    {
        for (const QQuickItem *child : item->childItems()) {
            if (!child->isVisible() || child->opacity() <= 0.01 || child->width() <= 0 ||
                child->height() <= 0)
                continue;
            if (isText(child) && !child->property("text").toString().trimmed().isEmpty())
                return true;
            if (inherits(child, "QQuickImageBase") && child->property("status").toInt() == 1) // Ready
                return true;
            if (drawsSomething(child))
                return true;
        }
        return false;
    }

    static qreal opacityOf(const QQuickItem *item)
    {
        qreal opacity = 1.0;
        for (const QQuickItem *up = item; up; up = up->parentItem())
            opacity *= up->opacity();
        return opacity;
    }

    static QRectF sceneRect(const QQuickItem *item, const QRectF &local)
    {
        return item->mapRectToScene(local);
    }

    static QRectF sceneRect(const QQuickItem *item)
    {
        return sceneRect(item, QRectF(0, 0, item->width(), item->height()));
    }

public:
    // "Label 'Show Welcome Screen' (settingsDialog)": the item, its text and
    // the nearest named item it is in.
    static QString describe(const QQuickItem *item)
    {
        if (!item)
            return QStringLiteral("(none)");
        QString name = QString::fromLatin1(item->metaObject()->className());
        name = name.section(QLatin1Char('_'), 0, 0);
        if (name.startsWith(QLatin1String("QQuick")))
            name = name.mid(6);
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            name += QStringLiteral(" '%1'").arg(text.left(60));
        else if (!item->objectName().isEmpty())
            name += QLatin1Char(' ') + item->objectName();
        for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
            if (!up->objectName().isEmpty()) {
                name += QStringLiteral(" (in %1)").arg(up->objectName());
                break;
            }
        return name;
    }

private:
    static QString rectText(const QRectF &r)
    {
        return QStringLiteral("%1x%2 at %3,%4")
            .arg(qRound(r.width()))
            .arg(qRound(r.height()))
            .arg(qRound(r.x()))
            .arg(qRound(r.y()));
    }

    // A scrollable view cuts what scrolls: that is not a fault.
    static bool scrolls(const QQuickItem *clipper)
    {
        if (!inherits(clipper, "QQuickFlickable") && !inherits(clipper, "QQuickScrollView"))
            return false;
        return clipper->property("contentHeight").toReal() > clipper->height() + 1 ||
               clipper->property("contentWidth").toReal() > clipper->width() + 1;
    }

    // The part of a rect that the item's clipping parents, its popup and the
    // window leave to be seen; empty when nothing is. Cuts that hide part of
    // a text or a control are reported.
    QRectF visiblePart(const QQuickItem *item, QRectF rect, QQuickItem *layer)
    {
        for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            const bool popup = up == layer;
            if (!up->clip() && !popup)
                continue;
            const QRectF box = sceneRect(up);
            const QRectF seen = rect.intersected(box);
            if (seen.isEmpty())
                return QRectF();
            // A floating button is meant to be seen whatever is scrolled under it.
            const bool cutByScrolling = scrolls(up) && !isQmlType(item, "ActionButton");
            if (!cutByScrolling && (seen.width() < rect.width() - 1.5 || seen.height() < rect.height() - 1.5))
                m_problems << QStringLiteral("%1 (%2) is cut by %3 (%4)")
                                  .arg(describe(item), rectText(rect),
                                       popup ? QStringLiteral("its popup") : describe(up), rectText(box));
            rect = seen;
        }
        const QRectF seen = rect.intersected(m_windowRect);
        if (seen.isEmpty())
            return QRectF();
        // A view that scrolls without clipping leaves the cut to the window's edge.
        bool scrolled = false;
        for (const QQuickItem *up = item->parentItem(); up && !scrolled; up = up->parentItem())
            scrolled = scrolls(up) && !isQmlType(item, "ActionButton");
        if (!scrolled && (seen.width() < rect.width() - 1.5 || seen.height() < rect.height() - 1.5))
            m_problems
                << QStringLiteral("%1 (%2) is cut by the window's edge").arg(describe(item), rectText(rect));
        return seen;
    }

    void walk(QQuickItem *item, QQuickItem *layer)
    {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        // A message that comes and goes over the page is a layer of its own, as a popup is.
        if (isQmlType(item, "Snackbar"))
            layer = item;
        if (inherits(item, "QQuickPopupItem")) {
            layer = item;
            // The popup's frame (its background included) inside the window.
            const QRectF frame = sceneRect(item);
            m_popups.push_back({item, frame, item});
            if (!m_windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
                m_problems << QStringLiteral("popup %1 (%2) does not fit the window (%3x%4)")
                                  .arg(describe(item), rectText(frame))
                                  .arg(m_windowRect.width())
                                  .arg(m_windowRect.height());
        }
        if (item->width() > 0 && item->height() > 0 && opacityOf(item) > 0.01) {
            if (isChart(item))
                checkChartTexts(item);
            if (isText(item) && !item->property("text").toString().trimmed().isEmpty()) {
                if (item->property("truncated").toBool())
                    m_problems
                        << QStringLiteral("%1 is elided (%2 wide)").arg(describe(item)).arg(item->width());
                const QRectF drawn = sceneRect(item, item->boundingRect());
                const QRectF seen = visiblePart(item, drawn, layer);
                if (!seen.isEmpty())
                    m_texts.push_back({item, seen, layer});
                // A control's own text stays inside it ("100%" in its progress circle).
                for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
                    if (!isControl(up))
                        continue;
                    const QRectF box = sceneRect(up).adjusted(-1, -1, 1, 1);
                    if (!seen.isEmpty() && !box.contains(drawn))
                        m_problems << QStringLiteral("%1 (%2) runs out of its control %3 (%4)")
                                          .arg(describe(item), rectText(drawn), describe(up),
                                               rectText(sceneRect(up)));
                    break;
                }
            } else if (isControl(item)) {
                if (isButton(item) && !drawsSomething(item))
                    m_problems << QStringLiteral("%1 (%2) draws neither icon nor text")
                                      .arg(describe(item), rectText(sceneRect(item)));
                const QRectF seen = visiblePart(item, sceneRect(item), layer);
                if (!seen.isEmpty())
                    m_controls.push_back({item, seen, layer});
                // Its own texts and parts are inside it by design; the texts
                // are still checked against everything else.
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child, layer);
    }

    static bool within(const QQuickItem *item, const QQuickItem *ancestor)
    {
        for (const QQuickItem *up = item; up; up = up->parentItem())
            if (up == ancestor)
                return true;
        return false;
    }

    // Line boxes are taller than their glyphs: a caption set a few pixels into
    // the line above it does not touch it. Overlap means a good part of the
    // smaller one's height, and more than a sliver across.
    static bool overlap(const QRectF &a, const QRectF &b)
    {
        const QRectF both = a.intersected(b);
        if (both.isEmpty())
            return false;
        return both.width() > 2.0 && both.height() > qMax(2.0, 0.4 * qMin(a.height(), b.height()));
    }

    // More than a sliver of b lies under a.
    static bool covers(const QRectF &a, const QRectF &b)
    {
        const QRectF both = a.intersected(b);
        return both.width() > 2.0 && both.height() > 2.0;
    }

    void compare()
    {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const Shown &text = m_texts[i];
            // A snackbar lies in the window, under every popup: a popup over its message hides it.
            // Any line of it hidden counts, however many lines the message has below.
            if (text.layer && isQmlType(text.layer, "Snackbar")) {
                for (const Shown &popup : m_popups)
                    if (covers(popup.rect, text.rect))
                        m_problems << QStringLiteral("%1 (%2) of the snackbar lies under the popup %3 (%4)")
                                          .arg(describe(text.item), rectText(text.rect), describe(popup.item),
                                               rectText(popup.rect));
            }
            for (size_t j = i + 1; j < m_texts.size(); ++j) {
                const Shown &other = m_texts[j];
                if (other.layer != text.layer || within(text.item, other.item) ||
                    within(other.item, text.item) || !overlap(text.rect, other.rect))
                    continue;
                m_problems << QStringLiteral("%1 (%2) overlaps %3 (%4)")
                                  .arg(describe(text.item), rectText(text.rect), describe(other.item),
                                       rectText(other.rect));
            }
            for (const Shown &control : m_controls) {
                if (control.layer != text.layer || within(text.item, control.item) ||
                    within(control.item, text.item) || !overlap(text.rect, control.rect))
                    continue;
                m_problems << QStringLiteral("%1 (%2) overlaps the control %3 (%4)")
                                  .arg(describe(text.item), rectText(text.rect), describe(control.item),
                                       rectText(control.rect));
            }
        }
    }
};
