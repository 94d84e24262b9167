#pragma once

#include "parsedatastream.h"

#include <atomic>
#include <memory>

// Reads the data pages of one stored recording, from a first page up to and including a stop page,
// in requests of up to 40 pages ("<GetFlashPages>" first, last); the device answers each request
// with one "<SndFlashPage>" frame per page, numbered on from the request's number. Every page goes
// through the sample-record parser. A stop page at the flash end marks a recording that was never
// stopped: it is read until a request's last page is erased flash (a damaged page that holds no
// samples does not end it).
// The reader may live in a thread of its own; its time-outs are still handled in the thread that
// created it, where the scheduler reads and resends it.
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

    void initDefaults() override;
    void BeforeComposeHook() override;
    bool parseAnswerPayload(const QByteArray &data, int start, int end) override;
    void answerAccepted() override;
    bool expectsMoreAnswers() override;
    void parseFailed() override;
    void nokReceived() override;
    void retryDue() override;
    void disposeMessage() override;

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

private:
    void lookUpRecordFormat();
    void handleTimeoutsInCreatorThread();

    FlashAddress m_first;
    FlashAddress m_stop;
    FlashAddress m_current;
    FlashAddress m_requestLast;
    int m_pagesInRequest = 0;
    int m_pagesReceivedInRequest = 0;
    qint64 m_pagesDone = 0;
    bool m_lastPageStoredSamples = true;
    bool m_lastPageErased = false;
    int m_badAnswers = 0;
    // False once the reader is disposed of; read by time-outs queued to the creating thread.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    QMetaObject::Connection m_timeoutRelay;
};
