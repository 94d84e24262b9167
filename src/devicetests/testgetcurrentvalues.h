#pragma once

#include "devicemessagetest.h"

// Sets the connected devices up for sampling at 1000 Hz, then asks each a
// thousand times for its current values. The first failed or aborted message,
// or a failed set-up, fails the test.
class TestGetCurrentValues : public DeviceMessageTest
{
    Q_OBJECT
public:
    TestGetCurrentValues(QObject *parent, TestController *controller);

    bool checkPreconditions() override { return checkConnectedDevice(); }
    void run() override;
    TestType testType() const override { return TcCurrentValues; }

    static constexpr int Rounds = 1000;
    static constexpr int ValuesPerRequest = 2;
    // Fewer rounds for a quick run (Rounds unless set).
    void setRounds(int rounds) { m_rounds = rounds; }

public slots:
    void checkResult();
    void Part2();

private:
    bool queueWatched(Message *message);

    QMetaObject::Connection m_setupDone;
    int m_rounds = Rounds;
};
