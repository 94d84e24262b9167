/*
 * Listens to a device's stream for one report of heart-rate belts and emits a signal for each belt
 * line in it. Incoming data is collected in the stream buffer under a lock, frames are located by
 * their markers, and the first one that decodes finishes the message. A single-shot timer runs
 * alongside from construction on and announces when the wait is over.
 */
#include "parsebtlescan.h"

#include "timescale.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

namespace {

const QByteArray scanTag = QByteArrayLiteral("<PushBtleScan>");

} // namespace

ParseBtleScan::ParseBtleScan(quint64 deviceSerial) : Message(deviceSerial), m_answerTimer(this)
{
    m_commandTag = scanTag;
    m_answerTag = scanTag;
    m_nokTag = scanTag;
    m_expectedAnswerLength = -1;
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &ParseBtleScan::AnswerTimerSlot);
    m_answerTimer.start(TimeScale::scaled(AnswerTimeMs));
}

void ParseBtleScan::AnswerTimerSlot()
{
    emit answerTimePassed(this);
}

void ParseBtleScan::disposeMessage()
{
    // The timer lives in the listener's thread: stopped there, before the base disposal.
    if (QThread::currentThread() == m_answerTimer.thread())
        m_answerTimer.stop();
    else
        QMetaObject::invokeMethod(&m_answerTimer, "stop", Qt::QueuedConnection);
    // A stop queued to another thread takes effect only once that thread's event loop runs it;
    // disconnecting keeps a timeout in between from reaching the slot.
    disconnect(&m_answerTimer, &QTimer::timeout, this, &ParseBtleScan::AnswerTimerSlot);
    Message::disposeMessage();
}

bool ParseBtleScan::tryToParseStream(QByteArray data)
{
    // Held until return, so slots connected directly to HeartBeltFound or messageDone run with the
    // stream locked.
    QMutexLocker locker(&m_streamLock);
    appendToStreamBuffer(data);
    int from = 0;
    while (!isDone()) {
        const int start = m_streamBuffer.indexOf(StartMarker, from);
        if (start < 0)
            break;
        const int end = m_streamBuffer.indexOf(EndMarker, start + StartMarker.size());
        if (end < 0)
            break;
        if (decodeFrame(m_streamBuffer, start, end)) {
            setDone(true);
            m_streamBuffer.remove(0, end + EndMarker.size());
            emit messageDone(m_deviceSerial);
            break;
        }
        // A report longer than this frame may hold its own end marker in its text.
        from = start + 1;
    }
    trimStreamBuffer();
    return true;
}

bool ParseBtleScan::decodeFrame(const QByteArray &buffer, int frameStart, int frameEnd)
{
    // The number byte follows the start marker; it is not compared (pushed, not answered).
    const int tag = buffer.indexOf(scanTag, frameStart + StartMarker.size() + 1);
    // indexOf searches the whole buffer, so a tag belonging to a later frame has to be rejected
    // here.
    if (tag < 0 || tag > frameEnd)
        return false;
    const int lengthAt = tag + scanTag.size();
    if (lengthAt + 2 > frameEnd)
        return false;
    // The quint8 casts prevent sign extension of bytes from 0x80 up. Bytes 0x01 0x2C give 256 + 44
    // = 300.
    const int length = (quint8(buffer.at(lengthAt)) << 8) | quint8(buffer.at(lengthAt + 1));
    const int textStart = lengthAt + 2;
    if (frameEnd - textStart < length)
        return false;
    const QString text = QString::fromLatin1(buffer.mid(textStart, frameEnd - textStart));
    // "0123456789AB,t2 RSSI:-67 TYPE:CONN NAME:HRM Belt" yields the address, "t2", "-67" and "HRM
    // Belt". The name class holds no line break, so a name ends with its line.
    static const QRegularExpression belt(
        QStringLiteral("([A-F0-9]{12}),(t2|t3)\\s*RSSI:(-\\d*)\\s*TYPE:CONN\\s*NAME:([A-Za-z0-9 -_]*)"),
        QRegularExpression::MultilineOption);
    auto it = belt.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int rssi = m.captured(3).toInt(); // "-" alone reads as 0
        qDebug().noquote() << " Found Bt HeartBelt. Address: " + m.captured(1) + " Type: " + m.captured(2) +
                                  " Rssi: " + QString::number(rssi) + "Name: " + m.captured(4);
        emit HeartBeltFound(m.captured(1), m.captured(2), qint8(rssi), m.captured(4));
    }
    // Also true when no line matched: a report without belts finishes the listener too.
    return true;
}
