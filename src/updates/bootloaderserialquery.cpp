/*
 * Sends one request over a serial port and turns the reply bytes into a number, driven by port
 * signals and one single-shot timer. That timer serves in turn as settling pause, answer window
 * and quiet gap, and m_asked tells onTimer which wait has ended. Every path ends in finish(),
 * which reports once.
 */
#include "bootloaderserialquery.h"

#include "logcategories.h"
#include "utils.h"

BootloaderSerialQuery::BootloaderSerialQuery(const QString &portName, QObject *parent)
    : QObject(parent), m_port(portName)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BootloaderSerialQuery::onTimer);
    connect(&m_port, &QSerialPort::readyRead, this, &BootloaderSerialQuery::onReadyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, [this] {
        if (m_asked && m_answer.isEmpty() && !m_done)
            startAnswerWindow();
    });
}

void BootloaderSerialQuery::start()
{
    if (!m_port.open(QIODevice::ReadWrite)) {
        qCWarning(lcUpdate()) << "Cannot open bootloader port" << m_port.portName() << m_port.errorString();
        // Queued, so that finished() comes after start() has returned, as it does on the other
        // paths.
        QMetaObject::invokeMethod(this, &BootloaderSerialQuery::finish, Qt::QueuedConnection);
        return;
    }
    m_timer.start(SettleMs);
}

quint64 BootloaderSerialQuery::serialFromAnswer(const QByteArray &answer)
{
    if (answer.isEmpty() || answer.size() > 8)
        return 0;
    const QString hex = QString::fromLatin1(answer.toHex());
    qCInfo(lcUpdate()) << "Found Serial Number from Bootloader: " + hex;
    return idFromHexString(hex);
}

void BootloaderSerialQuery::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    if (!m_asked)
        return; // stale
    m_answer.append(bytes);
    // More than a serial can only grow worse: no need to wait for the rest.
    if (m_answer.size() > 8)
        finish();
    else
        m_timer.start(QuietMs);
}

void BootloaderSerialQuery::onTimer()
{
    if (m_asked) {
        // An answer the thread had no time to read yet is still an answer in time.
        if (m_answer.isEmpty() && m_port.waitForReadyRead(0))
            return; // onReadyRead took it over
        // Late means the request is still unsent or, with 200 + 50 ms, more than 250 ms have
        // passed since the window began.
        const bool late = m_port.bytesToWrite() > 0 || m_window.elapsed() > AnswerMs + LateMs;
        if (m_answer.isEmpty() && late && ++m_extraWindows <= MaxExtraWindows) {
            startAnswerWindow();
            return;
        }
        finish();
        return;
    }
    m_port.readAll();
    m_asked = true;
    m_port.write("s");
    startAnswerWindow();
}

void BootloaderSerialQuery::startAnswerWindow()
{
    m_window.start();
    m_timer.start(AnswerMs);
}

void BootloaderSerialQuery::finish()
{
    if (m_done)
        return;
    // Set before the port closes and the signal goes out, so a further call does nothing.
    m_done = true;
    m_timer.stop();
    if (m_port.isOpen())
        m_port.close();
    emit finished(m_port.portName(), serialFromAnswer(m_answer));
}
