#pragma once

#include "devicemessagetest.h"

// Loads the link with flash-page uploads: the communication test mode on and
// off on every connected device, then 100 rounds of 11-page windows per
// device, each window one page after the one before. Passes when no message
// failed.
class TestUploadFlashPages : public DeviceMessageTest
{
    Q_OBJECT
public:
    TestUploadFlashPages(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcUploadFlashPages; }

    static constexpr int Rounds = 100;
    static constexpr int WindowPages = 10; // the stop lies this many pages after the start
    static constexpr quint64 MeasurementId = 123;

public slots:
    void checkResultPart2();
    void Part2();
    void testEnd() override;
};
