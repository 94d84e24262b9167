#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// Asks a device's USB bootloader for its serial ("s"; the answer is the
// serial's bytes, most significant first) without blocking the thread: what
// arrives in the first moment after opening is stale and dropped, the answer
// is complete when the line has been quiet for a short while. finished()
// carries 0 when the port cannot be opened, nothing comes, or the answer is
// longer than a serial.
class BootloaderSerialQuery : public QObject
{
    Q_OBJECT
public:
    // The bootloader's own timing, not the product's: not scaled.
    static constexpr int SettleMs = 200;
    static constexpr int AnswerMs = 200;
    static constexpr int QuietMs = 10;

    explicit BootloaderSerialQuery(const QString &portName, QObject *parent = nullptr);

    void start();
    // The serial an answer gives; 0 when it is empty or longer than eight bytes.
    static quint64 serialFromAnswer(const QByteArray &answer);

signals:
    void finished(QString portName, quint64 serial);

private:
    void onReadyRead();
    void onTimer();
    void finish();

    QSerialPort m_port;
    QTimer m_timer;
    QByteArray m_answer;
    bool m_asked = false;
    bool m_done = false;
};
