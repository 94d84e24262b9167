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
    m_lastPageErased = false;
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
    setFirmwareRevision(
        FlashLayout::firmwareRevision(controller->deviceChannel()->deviceFirmware(m_deviceSerial)));
}

void UploadDataPages::setFirmwareRevision(quint64 revision)
{
    // An unknown revision must not switch the layout: records read with the wrong rule are lost.
    if (revision != 0)
        setRecordsCarryCrc(FlashLayout::recordsCarryCrc(revision));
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
        parsePage(data, start, end - start, &m_lastPageErased);
    } else {
        // The scheduler's thread only hands the page on; the reader's thread decodes and stores it
        // (chunk saves included), pages in the order they came.
        const bool settles = isOpenEnded() && !expectsMoreAnswers() &&
                             m_pagesDone + 1 < qint64(m_first.pagesBetween(m_stop)) + 1;
        m_awaitingParse = settles;
        // The frame is handed on whole (shared, not copied) with where its page lies.
        enqueue({Queued::Page, data, start, end - start, settles, expectsMoreAnswers(), scheduler,
                 m_deviceSerial, m_measurementId, 0});
    }
    // The device numbers the pages of one request on from the request's number; keep the
    // device's counter in step so the next request continues the sequence.
    if (Message::peekMessageNumber(m_deviceSerial) == m_messageNumber)
        Message::advanceMessageNumber(m_deviceSerial);
    ++m_messageNumber;
    return true;
}

void UploadDataPages::enqueue(Queued item)
{
    bool wakeUp = false;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_queue.append(std::move(item));
        wakeUp = !m_wakeUpQueued;
        m_wakeUpQueued = true;
    }
    // Posted once the queue is free again: the woken thread may run at once, and finding the
    // queue still held it would only sleep again until this thread let go of it.
    if (wakeUp)
        QMetaObject::invokeMethod(this, "drainQueue", Qt::QueuedConnection);
}

void UploadDataPages::drainQueue()
{
    QList<Queued> queued;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        queued.swap(m_queue);
        m_wakeUpQueued = false;
    }
    for (const Queued &item : qAsConst(queued)) {
        switch (item.kind) {
        case Queued::Page: {
            bool erased = false;
            parsePage(item.frame, item.pageStart, item.pageLength, &erased);
            if (item.settles && item.scheduler) {
                {
                    std::lock_guard<std::mutex> guard(m_queueMutex);
                    m_settledWritten = erased ? 0 : 1;
                }
                item.scheduler->requestResume(item.serial, this);
            }
            if (item.awaitsNext)
                startRetryTimer();
            break;
        }
        case Queued::Done:
            emitDone(item.serial, item.measurementId, item.pagesRead);
            break;
        case Queued::Aborted:
            emit uploadAborted(item.serial, item.measurementId);
            break;
        }
    }
}

void UploadDataPages::awaitNextAnswer()
{
    // A restart queued to the reader's thread per page cost a wake-up of its own; the page's
    // own hand-over restarts the timer there instead (see drainQueue), in order with the stop
    // that follows the request's last page.
    if (!m_parsingElsewhere)
        Message::awaitNextAnswer();
}

void UploadDataPages::settleBeforeResume()
{
    if (!m_awaitingParse)
        return;
    int written = -1;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        std::swap(written, m_settledWritten);
    }
    if (written >= 0)
        settleOpenEndedRequest(written == 1);
}

void UploadDataPages::parsePage(const QByteArray &data, int start, int length, bool *erased)
{
    if (!m_sinkGuard) {
        parseRecords(data, start, length, erased);
        return;
    }
    // A page whose sinks were let go stores nothing; the one who let go ends the upload.
    m_sinkGuard->hold([&] { parseRecords(data, start, length, erased); });
}

void UploadDataPages::emitDone(quint64 serial, quint64 measurementId, qint64 pagesRead)
{
    // The parser's counters belong to the thread that parses: read them there, after the last page.
    emit uploadTally(serial, measurementId, pagesRead, recordsDropped(), bytesUndecoded());
    emit uploadDone(serial, measurementId);
}

void UploadDataPages::report(Queued::Kind kind)
{
    if (m_parsingElsewhere) {
        enqueue(
            {kind, QByteArray(), 0, 0, false, false, nullptr, m_deviceSerial, m_measurementId, m_pagesDone});
        return;
    }
    if (kind == Queued::Done)
        emitDone(m_deviceSerial, m_measurementId, m_pagesDone);
    else
        emit uploadAborted(m_deviceSerial, m_measurementId);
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
    // page is erased, where the device stopped writing.
    if (m_pagesDone < total && (!isOpenEnded() || !m_lastPageErased)) {
        m_done = false;
        m_success = true;
        return;
    }
    finishReading();
}

void UploadDataPages::settleOpenEndedRequest(bool lastPageWritten)
{
    m_awaitingParse = false;
    m_lastPageErased = !lastPageWritten;
    if (lastPageWritten) {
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
    report(Queued::Done);
}

void UploadDataPages::retryDue()
{
    // The time-out count is the number of attempts that went unanswered; the resend is the next.
    emit uploadRetry(m_deviceSerial, m_measurementId, qint64(m_first.pagesBetween(m_current)) + 1,
                     m_timeoutCount + 1, m_maxTries);
    ParseDataStream::retryDue();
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
    if (!m_done) {
        qCDebug(lcUpload) << " Upload datapages was aborted: " << this;
        report(Queued::Aborted);
    }
    // Stops the retry timer, reports messageAborted unless done and hands the reader over for
    // deletion in its own thread, after the pages and reports queued before.
    Message::disposeMessage();
}
