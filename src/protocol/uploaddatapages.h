#pragma once

#include "pagesinkguard.h"
#include "parsedatastream.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

// Reads the data pages of one stored recording, from a first page up to and including a stop page,
// in requests of up to 40 pages ("<GetFlashPages>" first, last); the device answers each request
// with one "<SndFlashPage>" frame per page, numbered on from the request's number. Every page goes
// through the sample-record parser. A stop page at the flash end marks a recording that was never
// stopped: it is read until a request's last page is erased flash (a damaged page that holds no
// samples does not end it).
// The reader may live in a thread of its own; its time-outs are still handled in the thread that
// created it, where the scheduler reads and resends it. Living elsewhere, it decodes and stores the
// pages in its own thread, in page order, so the scheduler's thread only copies them on; uploadDone
// and uploadAborted then come from its thread, after every page offered before was stored, and an
// unfinished recording's next request waits for the parse of the request's last page.
class UploadDataPages : public ParseDataStream
{
    Q_OBJECT
public:
    static constexpr int kPagesPerRequest = 40;
    static constexpr int kRetryMs = 120000;
    // Answers of the wrong length are asked for again this many times before the upload fails.
    static constexpr int kMaxBadAnswers = 3;

    UploadDataPages(quint64 deviceSerial, quint64 measurementId);
    UploadDataPages(quint64 deviceSerial, quint64 measurementId, const FlashAddress &first,
                    const FlashAddress &stop);

    void setStartAddress(const FlashAddress &first);
    void setStopAddress(const FlashAddress &stop);
    FlashAddress startAddress() const { return m_first; }
    FlashAddress stopAddress() const { return m_stop; }
    FlashAddress currentPage() const { return m_current; }
    // False when the stop lies before the first page: nothing to read.
    bool hasPages() const { return m_first <= m_stop; }
    bool isOpenEnded() const;
    qint64 pagesReceived() const { return m_pagesDone; }
    int pagesInRequest() const { return m_pagesInRequest; }
    // Every page is stored through guard (set before the reader starts); without one, directly.
    void setSinkGuard(std::shared_ptr<PageSinkGuard> guard) { m_sinkGuard = std::move(guard); }

    void initDefaults() override;
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
    void answerAccepted() override;
    bool expectsMoreAnswers() override;
    void parseFailed() override;
    void nokReceived() override;
    void retryDue() override;
    void disposeMessage() override;
    void settleBeforeResume() override;
    void awaitNextAnswer() override;

    // The record layout of a firmware revision; 0 (unknown) changes nothing.
    void setFirmwareRevision(quint64 revision);

signals:
    void uploadPageDone(quint64 deviceSerial, quint64 measurementID, quint32 Address, float progress);
    void uploadDone(quint64 deviceSerial, quint64 measurementID);
    void uploadAborted(quint64 deviceSerial, quint64 measurementID);
    // Right before uploadDone: what the pages held that could not be stored.
    void uploadTally(quint64 deviceSerial, quint64 measurementID, qint64 pagesRead, qint64 recordsDropped,
                     qint64 bytesUndecoded);
    // A request went unanswered and is sent again: the recording's page (1 = the first data page)
    // that is waited for, and which attempt of maxAttempts the resend is.
    void uploadRetry(quint64 deviceSerial, quint64 measurementID, qint64 page, int attempt, int maxAttempts);

private slots:
    // In the reader's thread: parses the queued pages and sends the queued reports, in order.
    void drainQueue();

private:
    // What the scheduler's thread hands to the reader's thread. The wake-up call carries no data:
    // everything goes through the queue's mutex.
    struct Queued
    {
        enum Kind
        {
            Page,
            Done,
            Aborted
        } kind;
        QByteArray frame; // the answer frame holding the page
        int pageStart = 0;
        int pageLength = 0;
        bool settles = false;    // the last page of an unfinished recording's request
        bool awaitsNext = false; // more pages of the request are due: the retry timer starts again
        QPointer<AppController> scheduler;
        quint64 serial = 0;
        quint64 measurementId = 0;
        qint64 pagesRead = 0; // with Done: the pages the scheduler accepted
    };
    void enqueue(Queued item);
    void lookUpRecordFormat();
    void handleTimeoutsInCreatorThread();
    void parsePage(const QByteArray &data, int start, int length, bool *erased);
    void emitDone(quint64 serial, quint64 measurementId, qint64 pagesRead);
    // Another request, or the end, once the last page of an unfinished recording's request is parsed.
    void settleOpenEndedRequest(bool lastPageWritten);
    void finishReading();
    // Emits in the reader's thread when it parses there, so it follows every page queued before.
    void report(Queued::Kind kind);

    FlashAddress m_first;
    FlashAddress m_stop;
    FlashAddress m_current;
    FlashAddress m_requestLast;
    int m_pagesInRequest = 0;
    int m_pagesReceivedInRequest = 0;
    qint64 m_pagesDone = 0;
    bool m_lastPageErased = false;
    int m_badAnswers = 0;
    bool m_parsingElsewhere = false;
    bool m_awaitingParse = false;
    std::shared_ptr<PageSinkGuard> m_sinkGuard;
    std::mutex m_queueMutex;
    QList<Queued> m_queue;
    bool m_wakeUpQueued = false;
    int m_settledWritten = -1; // whether the settling page was written flash, once parsed (-1: not yet)
    // False once the reader is disposed of; read by time-outs queued to the creating thread.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    QMetaObject::Connection m_timeoutRelay;
};
