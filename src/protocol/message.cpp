/*
 * Carries one device request from its number and frame through retries and answers to its end.
 * composeFrame takes the device's next number, lets BeforeComposeHook prepare tag and payload, and
 * builds the bytes to send. tryToParseAnswer cuts received data into frames, and parseBody checks
 * the number and leads to answerAccepted, parseFailed or nokReceived, which set the state flags
 * and emit the outcome. The retry timer comes in through timedOut, which marks a retry as due or
 * fails the message. Subclasses adapt single steps by overriding the virtual methods.
 */
#include "message.h"

#include "appcontroller.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "timescale.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QThread>

#include <cstring>

const QByteArray Message::StartMarker = QByteArrayLiteral("<msg>");
const QByteArray Message::EndMarker = QByteArrayLiteral("</msg>\r\n");

namespace {

// Next message number per device, shared by every message and controller and
// never cleared, so numbering goes on across reconnections.
struct MessageNumbers
{
    QMutex lock;
    QHash<quint64, quint8> next;
};

MessageNumbers &messageNumbers()
{
    // Built on first use, so it is ready even for a message created during static initialization.
    static MessageNumbers numbers;
    return numbers;
}

quint8 takeMessageNumber(quint64 serial)
{
    MessageNumbers &n = messageNumbers();
    QMutexLocker locker(&n.lock);
    // A serial not seen before is inserted with 0, so its first frame carries number 0.
    quint8 &slot = n.next[serial];
    const quint8 number = slot;
    // Wraps from 255 to 0, as the number takes one byte in the frame.
    slot = quint8(number + 1);
    return number;
}

} // namespace

Message::Message(quint64 deviceSerial)
{
    construct();
    // Set after construct(), which clears the serial and the link through initDefaults.
    m_deviceSerial = deviceSerial;
}

Message::Message(const QString &linkIdentifier)
{
    construct();
    m_linkIdentifier = linkIdentifier;
}

Message::~Message() = default;

void Message::construct()
{
    m_retryTimer.setParent(this);
    // Repeating, so further time-outs follow even if nobody restarts the timer.
    m_retryTimer.setSingleShot(false);
    m_answerTag = QByteArrayLiteral("<OK>");
    m_nokTag = QByteArrayLiteral("<NOK>");
    // Runs Message's own version even for a subclass, since virtual calls in a constructor do not
    // reach overrides.
    initDefaults();
}

quint8 Message::peekMessageNumber(quint64 deviceSerial)
{
    MessageNumbers &n = messageNumbers();
    QMutexLocker locker(&n.lock);
    return n.next.value(deviceSerial, 0);
}

void Message::advanceMessageNumber(quint64 deviceSerial)
{
    takeMessageNumber(deviceSerial);
}

AppController *Message::owner() const
{
    return m_owner.data();
}

void Message::setOwner(AppController *owner)
{
    m_owner = owner;
}

// Also serves resetMessage: a reset message loses its serial and link too, while command tag,
// payload, label and stream buffer stay.
void Message::initDefaults()
{
    m_messageNumber = 0;
    m_linkIdentifier.clear();
    m_deviceSerial = 0;
    m_expectedAnswerLength = 0;
    m_answerTag = QByteArrayLiteral("<OK>");
    m_nokTag = QByteArrayLiteral("<NOK>");
    m_done = false;
    m_success = false;
    m_retryInterval = DefaultRetryInterval;
    m_retryTimer.setInterval(TimeScale::scaled(m_retryInterval));
    m_timeoutCount = 0;
    m_maxTries = DefaultMaxTries;
    m_retryDue = false;
    m_failed = false;
    m_signalsConnected = false;
    m_roundTripTime = 65535;
    m_aborted = false;
    m_keepNumber = false;
    m_nokCode = 0;
    m_hasNokCode = false;
    qCDebug(lcTesting) << " set retry time of message " << metaObject()->className()
                       << " to : " << m_retryInterval;
    // A unique connection keeps a reset from connecting the timer again, which would count each
    // time-out twice.
    connect(&m_retryTimer, &QTimer::timeout, this, &Message::timedOut, Qt::UniqueConnection);
}

bool Message::tryToParseAnswer(const QByteArray &data)
{
    // Held while the outcome signals are emitted, so a directly connected slot must not call
    // tryToParseAnswer on the same message.
    QMutexLocker locker(&m_parseLock);
    qCDebug(lcUpload) << "try to parse " << data.size() << " bytes";

    bool result = false;
    int count = 0;
    int from = 0;
    for (;;) {
        const int s = findBytes(data, StartMarker, from);
        if (s < 0)
            break;
        const int e = frameEnd(data, s);
        if (e < 0)
            break;
        // Overwritten by each frame: the return value speaks for the last complete one, and is
        // false if there was none.
        result = parseBody(data, s + StartMarker.size(), e);
        ++count;
        from = e;
    }
    qCDebug(lcUpload) << "messages parsed " << count << " in " << data.size() << " bytes";
    return result;
}

int Message::frameEnd(const QByteArray &data, int start) const
{
    // An answer frame's payload has a known length and may hold bytes that
    // look like an end marker, so its end is looked for behind the payload.
    // Any other frame (a refusal above all) ends at the first end marker:
    // a short "<NOK>" frame must not be passed over because the answer
    // would have been long.
    const int tagAt = start + StartMarker.size() + 1;
    const bool answerFrame =
        m_expectedAnswerLength > 0 && !m_answerTag.isEmpty() && data.size() >= tagAt + m_answerTag.size() &&
        memcmp(data.constData() + tagAt, m_answerTag.constData(), size_t(m_answerTag.size())) == 0;
    if (answerFrame) {
        // For a 2048-byte answer tagged "<SndFlashPage>" at start 0, the search begins at 6 + 14 +
        // 2048 = 2068.
        const int end = findBytes(data, EndMarker, tagAt + m_answerTag.size() + m_expectedAnswerLength);
        if (end >= 0)
            return end;
    }
    return findBytes(data, EndMarker, start);
}

bool Message::parseBody(const QByteArray &data, int numberIndex, int endIndex)
{
    // An end marker right behind the start marker leaves no number byte to read.
    if (numberIndex >= endIndex)
        return false;
    const quint8 received = quint8(data.at(numberIndex));
    qCDebug(lcUpload) << "Message : " << commandTag() << " Tries to parseBody. Msg Number: " << received
                      << " look for Response: " << m_answerTag;
    // Another number leaves state and timer untouched, so a late answer to an earlier request
    // neither completes nor fails this one.
    if (received != m_messageNumber) {
        qDebug() << "potential ERROR: message number other than expected expected: " << m_messageNumber
                 << " received: " << received;
        return false;
    }

    // Tags are looked for inside this frame only; a later frame in the same
    // block must not answer for this one.
    const int answerAt = findBytes(data, m_answerTag, numberIndex + 1);
    if (answerAt >= 0 && answerAt + m_answerTag.size() <= endIndex) {
        const int start = answerAt + m_answerTag.size();
        if (checkAnswerLength(start, endIndex) && parseAnswerPayload(data, start, endIndex)) {
            m_timeoutCount = 0;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            m_roundTripTime = quint16(now - m_sendTime);
            qCDebug(lcTiming) << "Message " << commandTag() << " done in : " << m_roundTripTime
                              << " miliseconds, kB/s" << answerDataRate();
            if (expectsMoreAnswers()) {
                awaitNextAnswer();
                // The next round trip is measured from this answer, not from the request.
                m_sendTime = now;
                qCDebug(lcTesting) << "Remaining Time Directly after start:  "
                                   << m_retryTimer.remainingTime();
                qCDebug(lcTesting) << "interval Directly after start:  " << m_retryTimer.interval();
            } else {
                stopRetryTimer();
                m_done = true;
            }
            answerAccepted();
            return true;
        }
        // The right tag with a wrong length or a rejected payload fails the message at once,
        // without waiting for a retry.
        parseFailed();
        return false;
    }

    const int nokAt = findBytes(data, m_nokTag, numberIndex + 1);
    // A frame with neither tag is ignored and the message goes on waiting.
    if (nokAt < 0 || nokAt + m_nokTag.size() > endIndex)
        return false;

    int codeAt = nokAt + m_nokTag.size();
    // The flash readers look for "<NOK" without its ">"; the code follows the full tag.
    if (!m_nokTag.endsWith('>') && codeAt < endIndex && data.at(codeAt) == '>')
        ++codeAt;
    m_hasNokCode = codeAt < endIndex;
    // Read as signed: byte 0xFE gives -2. Without a code byte the value is 0, and only
    // hasNokCode() tells that from a real 0.
    m_nokCode = m_hasNokCode ? int(qint8(data.at(codeAt))) : 0;
    logRejectedCommand(m_nokCode);
    nokReceived();
    return false;
}

void Message::logRejectedCommand(int code)
{
    const KorvanHelper *helper = KorvanHelper::instance();
    const QString codeText = m_hasNokCode ? QString::number(code) : QStringLiteral("(none)");
    const QString line = QDateTime::currentDateTime().toString(helper->getDateTimeFormat()) + "\tMessage " +
                         commandTag() + " on device " + idToHexString(m_deviceSerial) + " with FW " +
                         helper->getDeviceFirmwareString(m_deviceSerial) + " NOK with error code " +
                         codeText + ": " + KorvanHelper::commandResultToString(code);
    Helper::appendLineToFile(QStringLiteral("DeviceErrorLog.txt"), line);
    qCWarning(lcData).noquote() << line;
}

bool Message::parseAnswerPayload(const QByteArray &, int, int)
{
    return true;
}

bool Message::checkAnswerLength(int start, int end)
{
    // -1 switches the check off; the default 0 accepts only a frame with nothing between tag and
    // end marker.
    return m_expectedAnswerLength == -1 || m_expectedAnswerLength == end - start;
}

int Message::totalSteps()
{
    return 1;
}

int Message::remainingSteps()
{
    return 1;
}

void Message::resetMessage()
{
    initDefaults();
}

void Message::BeforeComposeHook() {}

void Message::answerAccepted()
{
    // parseBody calls this after partial answers too, but messageDone belongs to the last one.
    if (expectsMoreAnswers())
        return;
    m_done = true;
    emit messageDone(m_deviceSerial);
}

// A refusal and the last time-out also come here, through the base nokReceived.
void Message::parseFailed()
{
    m_retryDue = false;
    m_failed = true;
    m_success = false;
    stopRetryTimer();
    emit messageFailed(m_deviceSerial);
}

void Message::nokReceived()
{
    parseFailed();
}

void Message::retryDue()
{
    emit messageTimeout(m_deviceSerial);
}

void Message::disposeMessage()
{
    stopRetryTimer();
    // A failed message is not done, so it reports messageAborted here in addition to its earlier
    // messageFailed.
    if (!m_done) {
        qDebug() << " Message was aborted: " << this;
        emit messageAborted(m_deviceSerial);
    }
    deleteLaterAfterDisposal();
}

void Message::deleteLaterAfterDisposal()
{
    // Before the flag: what the receivers of disposed() do is then ordered, for the thread checker,
    // before the deletion in the message's own thread.
    emit disposed();
    m_disposed.store(true, std::memory_order_release);
    deleteLater();
}

bool Message::event(QEvent *event)
{
    // The loaded value is not needed; the load pairs with the release store in
    // deleteLaterAfterDisposal before QObject deletes the message.
    if (event->type() == QEvent::DeferredDelete)
        m_disposed.load(std::memory_order_acquire);
    return QObject::event(event);
}

bool Message::isSuccessful()
{
    if (expectsMoreAnswers())
        return false;
    // Message itself only ever clears m_success; a subclass has to set it, as stepToNextPage does.
    return m_success;
}

bool Message::expectsMoreAnswers()
{
    return false;
}

bool Message::tryToParseStream(QByteArray)
{
    qCritical()
        << " empty implementation of message::tryToParseStream was reached, implment this in streaming "
           "messages!";
    return true;
}

QByteArray Message::composeFrame()
{
    // Without m_keepNumber each call takes a fresh number, so after a resend an answer to the
    // earlier frame no longer matches. Serial 0 takes none from the counters.
    if (m_deviceSerial != 0 && !m_keepNumber)
        m_messageNumber = takeMessageNumber(m_deviceSerial);
    // Must run before the frame is built, because subclasses set the command tag and payload in
    // it.
    BeforeComposeHook();

    QByteArray frame;
    frame.reserve(StartMarker.size() + 1 + m_commandTag.size() + m_payload.size() + EndMarker.size());
    frame.append(StartMarker);
    frame.append(char(m_messageNumber));
    frame.append(m_commandTag);
    frame.append(m_payload);
    frame.append(EndMarker);

    m_retryDue = false;
    // Starts the round-trip measurement only; the retry timer needs its own startRetryTimer call.
    m_sendTime = QDateTime::currentMSecsSinceEpoch();
    qCDebug(lcTesting) << "Result: " << frame;
    qCDebug(lcTesting) << "Message" << this << " " << m_label
                       << " retrytimer interval when starting : " << m_retryTimer.interval();
    return frame;
}

void Message::setRetryInterval(int ms)
{
    // Keeps the unscaled value for retryInterval(); only the timer gets the scaled one.
    m_retryInterval = ms;
    m_retryTimer.setInterval(TimeScale::scaled(ms));
    qCDebug(lcTesting) << " set retry time of message " << metaObject()->className() << " to : " << ms;
}

void Message::startRetryTimer()
{
    // A QTimer must be started in its own thread; from another one the call is queued to that
    // thread's event loop.
    if (QThread::currentThread() == m_retryTimer.thread())
        m_retryTimer.start();
    else
        QMetaObject::invokeMethod(&m_retryTimer, "start", Qt::QueuedConnection);
}

// From another thread the stop is only queued, so one more time-out may still arrive after this
// returns.
void Message::stopRetryTimer()
{
    // Listeners live on their controller's parsing thread; a timer is stopped on its own thread.
    if (QThread::currentThread() == m_retryTimer.thread())
        m_retryTimer.stop();
    else
        QMetaObject::invokeMethod(&m_retryTimer, "stop", Qt::QueuedConnection);
}

void Message::timedOut()
{
    ++m_timeoutCount;
    // With the default of 20 tries, time-outs 1 to 19 each make a retry due and the 20th fails the
    // message; an accepted answer sets the count back to 0.
    if (m_timeoutCount < m_maxTries) {
        m_retryDue = true;
        qCDebug(lcUpload) << " Message " << commandTag() << " " << m_label << " timed out  " << m_timeoutCount
                          << " times.";
        retryDue();
        return;
    }
    m_retryDue = false;
    m_failed = true;
    // The time-out may be handled in another thread than the timer's (a reader in a thread of its own).
    stopRetryTimer();
    qDebug() << " Message " << commandTag() << " failed, no more retries.  ";
    // Handled like a refusal, so an override of nokReceived sees exhausted retries too.
    nokReceived();
}

void Message::abort()
{
    // Sets the flag only; timer and other state stay as they are.
    m_aborted = true;
}

void Message::moveToParsingThread(QThread *thread, const QString &name)
{
    m_parsingThread = thread;
    if (thread)
        thread->setObjectName(name);
    moveToThread(thread); // the retry timer is a child and moves along
}

void Message::appendToStreamBuffer(const QByteArray &bytes)
{
    m_streamBuffer.append(bytes);
}

void Message::trimStreamBuffer()
{
    if (m_streamBuffer.size() > StreamBufferLimit)
        m_streamBuffer.remove(0, m_streamBuffer.size() - StreamBufferLimit);
}

quint16 Message::roundTripTime()
{
    // Never 0, since answerDataRate divides by it.
    if (m_roundTripTime == 0)
        m_roundTripTime = 1;
    return m_roundTripTime;
}

double Message::answerDataRate()
{
    // A 2048-byte page gives 14 + 5 + 8 + 2048 = 2075 bytes; in 100 ms that is about 20.3 KiB/s.
    const int bytes = m_answerTag.size() + StartMarker.size() + EndMarker.size() + m_expectedAnswerLength;
    // In floating point: a page's answer holds less than 1 KiB, which whole KiB would count as none.
    return double(bytes) / 1024.0 / (roundTripTime() / 1000.0);
}

// The payload must be sized before these writers are used, as GetCurrentValues does with
// resize(2); pos ends behind the last byte written.
void Message::putUInt8(int value, int &pos)
{
    m_payload[pos++] = char(value & 0xFF);
}

void Message::putUInt16BE(int value, int &pos)
{
    m_payload[pos++] = char((value >> 8) & 0xFF);
    m_payload[pos++] = char(value & 0xFF);
}

void Message::putUInt32BE(quint32 value, int &pos)
{
    // Highest byte first: 0x01020304 goes out as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        m_payload[pos++] = char((value >> shift) & 0xFF);
}

void Message::putUInt64BE(quint64 value, int &pos)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        m_payload[pos++] = char((value >> shift) & 0xFF);
}

void Message::putFlashAddress(const FlashAddress &address)
{
    // Replaces the whole payload, so further fields can only be added after this call.
    m_payload = address.toWire();
}

void Message::putFlashAddressPair(const FlashAddress &first, const FlashAddress &second)
{
    m_payload = first.toWire();
    second.appendWire(m_payload);
}
