#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class QTimer;

// Writes one firmware image into a device that waits in its USB bootloader:
// "t" until "ready", "u" until "C", the image as 134-byte XMODEM-CRC blocks
// (each acknowledged or rejected), the end block, then "r" until "Reset".
// Every answer is matched against what has arrived so far, since a serial
// read may hold part of an answer or more than one. A block is resent on NAK
// and after a second without an answer, up to a limit; the whole transfer is
// bounded in time; a failed or cancelled transfer sends a cancel block and
// emits UpgradeDoneFailed. The transfer starts on construction and lives in
// the thread that created it.
class USBcommunication : public QObject
{
    Q_OBJECT
public:
    static constexpr int DataSize = 128;
    static constexpr int BlockSize = 134;
    static constexpr int AckTimeoutMs = 1000;
    static constexpr int ReadyPollMs = 1000;
    static constexpr int RebootPollMs = 500;
    // Sends of one block (NAKs and time-outs together) before the transfer gives up.
    static constexpr int MaxAttempts = 10;
    // The whole dialogue, from the first "t" to "Reset".
    static constexpr int OverallTimeoutMs = 5 * 60 * 1000;
    // Images larger than the devices' flash are refused before the port is opened.
    static constexpr int MaxImageBytes = 512 * 1024;
    // Answers are short; more pending bytes than this are line noise.
    static constexpr int MaxPendingAnswer = 4096;

    enum class Stage
    {
        Idle,
        PollingReady,
        WaitingForC,
        Transferring,
        EndSent,
        Restarting,
        Done,
        Failed
    };
    Q_ENUM(Stage)

    USBcommunication(QString portName, QString firmwareFile, QObject *parent = nullptr);
    // The same dialogue over a line that is open already (tests and fuzzing stand in for the port
    // with it); the line is not owned, but closed when the transfer ends. Answers are taken when
    // readFromUSB() is called.
    USBcommunication(QIODevice *line, QString firmwareFile, QObject *parent = nullptr);
    ~USBcommunication() override;

    QString portName() const { return m_portName; }
    Stage stage() const { return m_stage; }
    int blockNumber() const { return m_blockNumber; }

    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
    static quint16 crc16Xmodem(const QByteArray &data);
    // One block: header EOT when end, CAN when cancel, else SOH; data of more
    // than 128 bytes gives an empty result; short data is padded with 0x1A.
    static QByteArray composeXModemPacket(int blockNumber, const QByteArray &data, bool end, bool cancel);

public slots:
    // Ends a running transfer: a cancel block goes out and UpgradeDoneFailed follows.
    void cancel();
    void readFromUSB();
    void checkForDeviceReady();
    void ackTimeout();
    void rebootTimeout();
    void disconnected();
    void portError(QSerialPort::SerialPortError error);

signals:
    void progress(QString Port, double Progress);
    void UpgradeDone(QString Portname);
    void UpgradeDoneSuccessful(QString Portname);
    void UpgradeDoneFailed(QString Portname);

private:
    bool loadImage(const QString &firmwareFile);
    void failLater(const QString &why);
    void sendPacket();
    bool handleBootloaderAnswer();
    void write(const QByteArray &bytes);
    void finish(bool success, const QString &why);
    void closePort();

    void startDialogue();

    QSerialPort *m_serialPort = nullptr; // owned, when the transfer opened the port itself
    QIODevice *m_port = nullptr;         // the line the dialogue runs over
    QTimer *m_ackTimer;
    QTimer *m_readyPollTimer;
    QTimer *m_rebootTimer;
    QTimer *m_overallTimer;
    Stage m_stage = Stage::Idle;
    int m_blockNumber = 1;
    int m_attempts = 0;
    bool m_lastBlock = false;
    QByteArray m_answer;
    QByteArray m_image;
    QString m_portName;
};
