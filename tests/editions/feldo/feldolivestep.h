#pragma once

// Live mode on the team-sport measurement page, as a user switches it, for the screen tests that
// reach that page with a measurement whose devices stream (or whose tracks a fixture fills):
// "Live" on; the marker of every given tag appears and then moves; the anchors' statistics table
// fills; `shot` is called once with everything shown (for the test's screenshot and warning
// check); "Live" off empties the table. `feed` is called while waiting, for a fixture that adds
// samples itself (may be empty when devices stream). Fails the calling test through QVERIFY: the
// caller checks QTest::currentTestFailed() after it.

#include "screendriver.h"
#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QtTest>

#include <functional>

namespace FeldoLive {

// The marker of a tag on the field (the positions model names rows by the serial's hexadecimal).
inline QString markerName(quint64 serial)
{
    return QStringLiteral("playerMarker_") + QString::number(serial, 16);
}

inline QPointF markerPosition(const ScreenDriver &driver, quint64 serial)
{
    QQuickItem *marker = driver.item(markerName(serial));
    return marker ? QPointF(marker->x(), marker->y()) : QPointF(-1, -1);
}

// Scrolls the page that holds the item until the item is in the middle of the window.
inline void scrollTo(QQuickItem *item)
{
    for (QQuickItem *parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        const qreal y = item->mapToItem(parent, QPointF(0, 0)).y() + parent->property("contentY").toReal();
        const qreal most = qMax<qreal>(0, parent->property("contentHeight").toReal() - parent->height());
        parent->setProperty("contentY", qBound<qreal>(0, y - parent->height() / 2, most));
        return;
    }
}

// Waits, feeding, until condition() holds; false after timeoutMs (scaled).
template <typename Condition>
bool waitFeeding(const std::function<void()> &feed, Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline = korvanTestDeadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (feed)
            feed();
        QTest::qWait(50);
    }
    return true;
}

inline void step(const ScreenDriver &driver, QObject *statsModel, const QList<quint64> &tags,
                 const std::function<void()> &feed, const std::function<void()> &shot)
{
    QObject *live = driver.object(QStringLiteral("feldoLiveAction"));
    QVERIFY2(live, "the measurement page's Live action");
    QVERIFY(statsModel);
    QCOMPARE(statsModel->property("Count").toInt(), 0); // no live data: empty, not null
    QVERIFY(QMetaObject::invokeMethod(live, "trigger"));
    QTRY_VERIFY(driver.shown(QStringLiteral("decaStatsTable")));

    for (quint64 tag : tags) {
        QVERIFY2(waitFeeding(
                     feed, [&] { return driver.item(markerName(tag)) != nullptr; }, 30000),
                 qPrintable(markerName(tag)));
        const QPointF first = markerPosition(driver, tag);
        QVERIFY2(waitFeeding(
                     feed, [&] { return markerPosition(driver, tag) != first; }, 30000),
                 qPrintable(markerName(tag) + QStringLiteral(" did not move")));
    }
    QVERIFY(waitFeeding(
        feed, [&] { return statsModel->property("Count").toInt() > 0; }, 30000));
    scrollTo(driver.item(QStringLiteral("decaStatsTable")));
    if (shot)
        shot();

    QVERIFY(QMetaObject::invokeMethod(live, "trigger"));
    QTRY_COMPARE(statsModel->property("Count").toInt(), 0);
    QTRY_VERIFY(!driver.shown(QStringLiteral("decaStatsTable")));
}

} // namespace FeldoLive
