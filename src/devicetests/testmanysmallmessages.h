#pragma once

#include "devicemessagetest.h"

// Ten thousand firmware requests per connected device; the first failed or
// aborted request fails the test, otherwise it passes once all have been answered.
class TestManySmallMessages : public DeviceMessageTest
{
    Q_OBJECT
public:
    TestManySmallMessages(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcManySmallMessages; }

    static constexpr int MessagesPerDevice = 10000;
    // Fewer requests for a quick run (MessagesPerDevice unless set).
    void setMessagesPerDevice(int count) { m_messagesPerDevice = count; }

public slots:
    void checkResultPart1();
    void testEnd() override;

private:
    void Part1();

    bool m_refreshOff = false;
    int m_messagesPerDevice = MessagesPerDevice;
};
