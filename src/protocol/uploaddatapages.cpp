#include "uploaddatapages.h"

#include "appcontroller.h"
#include "flashlayout.h"
#include "logcategories.h"
#include "utils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

QString addressText(const FlashAddress &a)
{
    return "Lun:" + QString::number(a.getLun()) + " Block: " + QString::number(a.getBlock()) +
           " Page: " + QString::number(a.getPage());
}

// The revision in the first 12 characters of a firmware text; 0 when they are not all digits.
quint64 revisionOf(const QString &firmware)
{
    const QString digits = firmware.left(12);
    if (digits.size() < 12)
        return 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.toULongLong();
}

} // namespace

UploadDataPages::UploadDataPages(quint64 deviceSerial, quint64 measurementId)
    : ParseDataStream(deviceSerial, measurementId)
{
    // The base constructor ran the base defaults only.
    setRetryInterval(kRetryMs);
    handleTimeoutsInCreatorThread();
}

UploadDataPages::UploadDataPages(quint64 deviceSerial, quint64 measurementId, const FlashAddress &first,
                                 const FlashAddress &stop)
    : UploadDataPages(deviceSerial, measurementId)
{
    setStartAddress(first);
    setStopAddress(stop);
}

void UploadDataPages::initDefaults()
{
    ParseDataStream::initDefaults();
    setRetryInterval(kRetryMs);
    handleTimeoutsInCreatorThread();
}

void UploadDataPages::handleTimeoutsInCreatorThread()
{
    QObject *creator = QCoreApplication::instance();
    if (!creator || creator->thread() != QThread::currentThread())
        return;
    // The timer fires in the reader's thread; the time-out step changes what the scheduler reads.
    disconnect(&m_retryTimer, &QTimer::timeout, this, &Message::timedOut);
    disconnect(m_timeoutRelay);
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    m_timeoutRelay = connect(&m_retryTimer, &QTimer::timeout, creator, [this, alive]() {
        if (alive->load())
            timedOut();
    });
}

void UploadDataPages::setStartAddress(const FlashAddress &first)
{
    m_first = first;
    m_current = first;
    m_pagesDone = 0;
    m_lastPageStoredSamples = true;
}

void UploadDataPages::setStopAddress(const FlashAddress &stop)
{
    m_stop = stop;
}

bool UploadDataPages::isOpenEnded() const
{
    return m_stop.toPacked() == FlashLayout::kFlashEnd;
}

void UploadDataPages::lookUpRecordFormat()
{
    const AppController *controller = owner();
    if (!controller || !controller->deviceChannel() ||
        !controller->deviceChannel()->hasDevice(m_deviceSerial))
        return;
    setRecordsCarryCrc(FlashLayout::recordsCarryCrc(
        revisionOf(controller->deviceChannel()->deviceFirmware(m_deviceSerial))));
}

void UploadDataPages::BeforeComposeHook()
{
    // Also a resend composes from the current page: pages already received are not asked again.
    m_pagesReceivedInRequest = 0;
    m_requestLast = m_current;
    m_requestLast.advancePages(kPagesPerRequest - 1);
    if (m_stop < m_requestLast || m_requestLast < m_current) // capped at the stop; no wrap past the flash end
        m_requestLast = m_stop;
    m_pagesInRequest = m_current.pagesBetween(m_requestLast) + 1;
    qCDebug(lcUpload).noquote() << " UploadDataPages currentStartAddress: " + addressText(m_current);
    qCDebug(lcUpload).noquote() << " UploadDataPages currentStopAddress: " + addressText(m_requestLast);
    m_commandTag = QByteArrayLiteral("<GetFlashPages>");
    putFlashAddressPair(m_current, m_requestLast);
    m_answerTag = QByteArrayLiteral("<SndFlashPage>");
    m_nokTag = QByteArrayLiteral("<NOK");
    m_expectedAnswerLength = int(FlashAddress::PageSize);
    lookUpRecordFormat();
}

bool UploadDataPages::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    ++m_pagesReceivedInRequest;
    AppController *scheduler = owner();
    m_parsingElsewhere = scheduler && thread() != QThread::currentThread();
    if (!m_parsingElsewhere) {
        m_lastPageStoredSamples = parsePage(data, start, end - start);
    } else {
        // The scheduler's thread only hands the page on; the reader's thread decodes and stores it
        // (chunk saves included), pages in the order they came.
        const bool settles = isOpenEnded() && !expectsMoreAnswers() &&
                             m_pagesDone + 1 < qint64(m_first.pagesBetween(m_stop)) + 1;
        m_awaitingParse = settles;
        const QByteArray page = data.mid(start, end - start);
        const QPointer<AppController> guard(scheduler);
        const quint64 serial = m_deviceSerial;
        QMetaObject::invokeMethod(
            this,
            [this, page, settles, guard, serial]() {
                const bool stored = parsePage(page, 0, page.size());
                if (!settles || !guard)
                    return;
                QMetaObject::invokeMethod(
                    guard.data(),
                    [this, guard, serial, stored]() {
                        // Still active means not disposed of, so still alive.
                        if (!guard || !guard->activeList(serial).contains(this) || !m_awaitingParse)
                            return;
                        settleOpenEndedRequest(stored);
                        guard->resumeActive(serial, this);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    // The device numbers the pages of one request on from the request's number; keep the
    // device's counter in step so the next request continues the sequence.
    if (Message::peekMessageNumber(m_deviceSerial) == m_messageNumber)
        Message::advanceMessageNumber(m_deviceSerial);
    ++m_messageNumber;
    return true;
}

bool UploadDataPages::parsePage(const QByteArray &data, int start, int length)
{
    QMutexLocker gate(&m_gate->m_lock);
    if (!m_gate->m_open)
        return false;
    return parseRecords(data, start, length);
}

template <typename Emit> void UploadDataPages::emitAfterQueuedPages(Emit emitter)
{
    if (m_parsingElsewhere)
        QMetaObject::invokeMethod(this, emitter, Qt::QueuedConnection);
    else
        emitter();
}

bool UploadDataPages::expectsMoreAnswers()
{
    return m_pagesReceivedInRequest < m_pagesInRequest;
}

void UploadDataPages::answerAccepted()
{
    const qint64 total = qint64(m_first.pagesBetween(m_stop)) + 1;
    ++m_pagesDone;
    // Pages done over pages in the range: never a division by zero.
    const float progress = float(double(m_pagesDone) / double(total));
    qCDebug(lcUpload) << " Data Pages Progress: " << progress;
    emit uploadPageDone(m_deviceSerial, m_measurementId, m_current.toPacked(), progress);
    m_current.nextPage();
    m_badAnswers = 0;
    if (expectsMoreAnswers())
        return;
    if (m_awaitingParse) {
        // Stays active, neither done nor due, until its last page is parsed.
        m_done = false;
        m_success = false;
        return;
    }
    // The stop page is part of the range; an open-ended recording ends with a request whose last
    // page held no samples.
    if (m_pagesDone < total && (!isOpenEnded() || m_lastPageStoredSamples)) {
        m_done = false;
        m_success = true;
        return;
    }
    finishReading();
}

void UploadDataPages::settleOpenEndedRequest(bool lastPageStoredSamples)
{
    m_awaitingParse = false;
    m_lastPageStoredSamples = lastPageStoredSamples;
    if (lastPageStoredSamples) {
        m_done = false;
        m_success = true;
        return;
    }
    finishReading();
}

void UploadDataPages::finishReading()
{
    m_done = true;
    m_success = false;
    emit messageDone(m_deviceSerial);
    const quint64 serial = m_deviceSerial;
    const quint64 id = m_measurementId;
    emitAfterQueuedPages([this, serial, id]() { emit uploadDone(serial, id); });
}

void UploadDataPages::parseFailed()
{
    // A page of the wrong length is lost data: ask again from the current page, and give up only
    // when it keeps happening.
    if (++m_badAnswers <= kMaxBadAnswers) {
        qCWarning(lcUpload) << " Upload datapage of wrong length, asking again from page"
                            << m_current.toPacked();
        m_retryDue = true;
        return;
    }
    qCWarning(lcUpload) << " Upload datapage failed to parse, stop it. ";
    ParseDataStream::parseFailed();
}

void UploadDataPages::nokReceived()
{
    ParseDataStream::parseFailed();
}

void UploadDataPages::disposeMessage()
{
    m_alive->store(false);
    stopRetryTimer();
    if (!m_done) {
        qCDebug(lcUpload) << " Upload datapages was aborted: " << this;
        emit messageAborted(m_deviceSerial);
        const quint64 serial = m_deviceSerial;
        const quint64 id = m_measurementId;
        emitAfterQueuedPages([this, serial, id]() { emit uploadAborted(serial, id); });
    }
    deleteLater();
}
