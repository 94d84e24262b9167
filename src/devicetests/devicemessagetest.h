#pragma once

#include "testcase.h"
#include "testlogline.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QTimer>

#include <functional>

class Message;
class SetupController;

// Shared ground of the tests that talk to the connected devices through the
// test controller's queue: the device list, the common precondition, queuing,
// waiting for the controller's next idle moment and the statistics block.
class DeviceMessageTest : public TestCase
{
    Q_OBJECT
public:
    DeviceMessageTest(QObject *parent, TestController *controller);

    // The connected devices, read afresh at every call, in the registry's row order.
    QList<quint64> connectedDevices() const;

public slots:
    void testEnd() override;

protected:
    // The common precondition: at least one connected device.
    bool checkConnectedDevice();
    // Queues on the test controller (its queues are not cleared first); a message the
    // scheduler refuses is deleted. One that is aborted instead of answered counts as failed.
    bool queue(Message *message);
    // Runs next once, as soon as every message this test queued on the test controller has been
    // answered, has failed or was withdrawn. Messages of other controllers (the set-up's periodic
    // state requests above all) do not hold it back; nothing queued: next runs from the event loop.
    void whenIdle(std::function<void()> next);
    // A connection that lasts until the test ends.
    void keepUntilEnd(const QMetaObject::Connection &connection) { m_untilEnd.append(connection); }
    SetupController *setupController() const;

    // The four statistics items of the test controller's messages, each as label and value.
    QStringList statisticsItems() const;
    // An empty line, "results part N: " with a rule, then each statistics item on its own line.
    void writeResultsBlock(int part);
    void writeLine(const QStringList &pieces) { writeTestLogLine(this, pieces); }
    void writeLine(const QString &text) { writeTestLogLine(this, text); }

private:
    int ownPendingMessages();
    void checkOwnIdle();

    QMetaObject::Connection m_idleConnection;
    QTimer m_idlePoll;
    std::function<void()> m_whenIdle;
    QSet<quint64> m_queuedSerials;
    QList<QMetaObject::Connection> m_untilEnd;
};
