#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// Asks a device's USB bootloader for its serial ("s"; the answer is the
// serial's bytes, most significant first) without blocking the thread: what
// arrives in the first moment after opening is stale and dropped, the answer
// is complete when the line has been quiet for a short while. A busy thread
// must not make a bootloader that answered in time look silent: the answer's
// time counts from when the request has left, a window the thread noticed
// late is given again, and what the port holds is read before giving up.
// finished() carries 0 when the port cannot be opened, nothing comes, or the
// answer is longer than a serial.
class BootloaderSerialQuery : public QObject
{
    Q_OBJECT
public:
    // The bootloader's own timing, not the product's: not scaled.
    static constexpr int SettleMs = 200;
    static constexpr int AnswerMs = 200;
    static constexpr int QuietMs = 10;
    // A window whose end is noticed this much later was one in which the
    // thread was busy elsewhere: it is given again, this many times at most.
    static constexpr int LateMs = 50;
    static constexpr int MaxExtraWindows = 20;

    explicit BootloaderSerialQuery(const QString &portName, QObject *parent = nullptr);

    void start();
    // The serial an answer gives; 0 when it is empty or longer than eight bytes.
    static quint64 serialFromAnswer(const QByteArray &answer);

signals:
    void finished(QString portName, quint64 serial);

private:
    void onReadyRead();
    void onTimer();
    void startAnswerWindow();
    void finish();

    QSerialPort m_port;
    QTimer m_timer;
    QByteArray m_answer;
    bool m_asked = false;
    bool m_done = false;
    int m_extraWindows = 0;
    QElapsedTimer m_window;
};
