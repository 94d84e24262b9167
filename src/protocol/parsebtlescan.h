#pragma once

#include "message.h"

#include <QTimer>

// Waits for the belt report a device pushes after "<StartBtleScan>": a frame "<PushBtleScan>" with a
// 2-byte big-endian text length and the text, one line per heart-rate belt found
// ("0123456789AB,t2 RSSI:-67 TYPE:CONN NAME:HRM Belt"). Each belt line gives one HeartBeltFound; the
// first report that decodes finishes the listener. When none comes within AnswerTimeMs it reports
// answerTimePassed so its controller drops it. Never sent.
class ParseBtleScan : public Message
{
    Q_OBJECT
public:
    static constexpr int AnswerTimeMs = 40000;

    explicit ParseBtleScan(quint64 deviceSerial);
    void disposeMessage() override;

signals:
    void HeartBeltFound(QString BtAddress, QString ConnType, qint8 Rssi, QString Name);
    void answerTimePassed(Message *message);
    void gotBtleAddresses(quint64 deviceSerial, quint64 btleAddresses);

public slots:
    void AnswerTimerSlot();
    bool tryToParseStream(QByteArray data) override;

private:
    // Decodes the report of one frame; false when it is not a complete report.
    bool decodeFrame(const QByteArray &buffer, int frameStart, int frameEnd);

    QTimer m_answerTimer;
};
