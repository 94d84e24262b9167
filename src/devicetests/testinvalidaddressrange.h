#pragma once

#include "devicemessagetest.h"

#include <QByteArray>

// Asks every connected device for flash pages at addresses that do not
// exist, ranges that run backwards and addresses of the wrong length, 50
// times each per part, and counts the requests the devices accept. Passes
// only when every request was refused.
class TestinvalidAddressRange : public DeviceMessageTest
{
    Q_OBJECT
public:
    TestinvalidAddressRange(QObject *parent, TestController *controller);

    bool checkPreconditions() override { return checkConnectedDevice(); }
    void run() override;
    TestType testType() const override { return TcInvalidAddressRange; }

    static constexpr int Rounds = 50;
    static constexpr int PartCount = 5;
    static constexpr quint16 PageLength = 2048;

    struct Probe
    {
        const char *command;
        QByteArray payload;
    };
    // The request of part 1 to 5.
    static Probe probeOfPart(int part);

    quint16 acceptedCount() const { return m_accepted; }
    quint16 rejectedCount() const { return m_rejected; }

public slots:
    void checkResult();
    void Part2();
    void Part3();
    void CountRejected();
    void CountAccepted();
    void CountUndelivered();
    void Part4();
    void Part5();

private:
    void sendPart(int part);
    void nextPart(int part);

    quint16 m_rejected = 0;
    quint16 m_accepted = 0;
    int m_undelivered = 0;
};
