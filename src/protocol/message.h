#pragma once

#include "flashaddress.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>

class AppController;
class QThread;

// One request to a device, or one listener of its raw stream. Frames are
// "<msg>" + number byte + tag + big-endian payload + "</msg>\r\n"; answers
// repeat the number and carry the answer tag, "<OK>" or the NOK tag with a
// signed result code. A message does not send itself: a scheduler
// (AppController) composes, writes, resends, offers answers and disposes it.
class Message : public QObject
{
    Q_OBJECT
public:
    static const QByteArray StartMarker; // "<msg>"
    static const QByteArray EndMarker;   // "</msg>\r\n"
    static constexpr int DefaultRetryInterval = 3000;
    static constexpr quint16 DefaultMaxTries = 20;
    static constexpr int StreamBufferLimit = 2048;

    explicit Message(quint64 deviceSerial);
    explicit Message(const QString &linkIdentifier);
    ~Message() override;

    virtual void initDefaults();
    virtual bool tryToParseAnswer(const QByteArray &data);
    virtual bool parseBody(const QByteArray &data, int numberIndex, int endIndex);
    virtual bool parseAnswerPayload(const QByteArray &data, int start, int end);
    virtual bool checkAnswerLength(int start, int end);
    virtual int totalSteps();
    virtual int remainingSteps();
    virtual void resetMessage();
    virtual void BeforeComposeHook();
    virtual void answerAccepted();
    virtual void parseFailed();
    virtual void nokReceived();
    virtual void retryDue();
    // Reports messageAborted unless done, stops the retry timer and deletes
    // the message later. Schedulers call it exactly once.
    virtual void disposeMessage();
    virtual bool isSuccessful();
    virtual bool expectsMoreAnswers();
    // Called by the scheduler, in its thread, when a message that stayed active after an answer
    // while it settled its next step elsewhere is resumed (AppController::resumeActive).
    virtual void settleBeforeResume() {}
    // After an answer that leaves more to come: the wait for the next one starts again.
    virtual void awaitNextAnswer() { startRetryTimer(); }

    QByteArray composeFrame();
    void setRetryInterval(int ms);
    int retryInterval() const { return m_retryInterval; }
    void startRetryTimer();
    void stopRetryTimer();

    void setKeepNumber(bool keep) { m_keepNumber = keep; }
    bool isRetryDue() const { return m_retryDue; }
    bool isFailed() const { return m_failed; }
    bool isDone() const { return m_done; }
    bool isAborted() const { return m_aborted; }
    void setDone(bool done) { m_done = done; }
    AppController *owner() const;
    void setOwner(AppController *owner);
    quint64 getDeviceSerial() const { return m_deviceSerial; }
    void setDeviceSerial(quint64 serial) { m_deviceSerial = serial; }
    QString linkIdentifier() const { return m_linkIdentifier; }
    void setSignalsConnected(bool connected) { m_signalsConnected = connected; }
    bool signalsConnected() const { return m_signalsConnected; }
    QString commandTag() const { return QString::fromLatin1(m_commandTag); }
    QString label() const { return m_label; }
    quint8 messageNumber() const { return m_messageNumber; }
    quint16 timeoutCount() const { return m_timeoutCount; }
    // The signed code of the last NOK answer; hasNokCode() is false when none
    // arrived or the answer carried no code byte.
    int nokCode() const { return m_nokCode; }
    bool hasNokCode() const { return m_hasNokCode; }

    void moveToParsingThread(QThread *thread, const QString &name);
    // A listener appends what came, looks for its frames in all of it, then trims: trimming first
    // would drop the oldest bytes of a read longer than the limit before they were looked at.
    void appendToStreamBuffer(const QByteArray &bytes);
    // Keeps the newest StreamBufferLimit bytes of what is left.
    void trimStreamBuffer();
    QByteArray streamBuffer() const { return m_streamBuffer; }

    quint16 roundTripTime();
    double answerDataRate();

    // The per-device number the next composed frame will carry, and a step of
    // that counter (readers that get several numbered answers per request keep
    // the device's sequence going with it).
    static quint8 peekMessageNumber(quint64 deviceSerial);
    static void advanceMessageNumber(quint64 deviceSerial);

signals:
    void messageAborted(quint64 deviceSerial);
    void messageDone(quint64 deviceSerial);
    void messageFailed(quint64 deviceSerial);
    void messageTimeout(quint64 deviceSerial);
    // In the thread that disposes of the message (its scheduler's), right before its deletion is
    // asked for. A message that lives in a thread of its own may be destroyed there at any time
    // after it: whoever keeps its address in the scheduler's thread lets go of it here.
    void disposed();

public slots:
    void timedOut();
    void abort();
    virtual bool tryToParseStream(QByteArray data);

protected:
    bool event(QEvent *event) override;

    // Payload writers: write at pos into the payload and advance pos.
    void putUInt8(int value, int &pos);
    void putUInt16BE(int value, int &pos);
    void putUInt32BE(quint32 value, int &pos);
    void putUInt64BE(quint64 value, int &pos);
    // Payload := the address's 4-byte wire form / both addresses (8 bytes).
    void putFlashAddress(const FlashAddress &address);
    void putFlashAddressPair(const FlashAddress &first, const FlashAddress &second);
    // The last step of a disposal: deletes the message later, in its own thread, after everything
    // this thread did with it.
    void deleteLaterAfterDisposal();

    quint8 m_messageNumber = 0;
    QByteArray m_commandTag;
    QByteArray m_payload;
    QString m_linkIdentifier;
    quint64 m_deviceSerial = 0;
    int m_expectedAnswerLength = 0;
    QByteArray m_answerTag;
    QByteArray m_nokTag;
    bool m_done = false;
    bool m_success = false;
    QTimer m_retryTimer;
    int m_retryInterval = DefaultRetryInterval;
    quint16 m_timeoutCount = 0;
    quint16 m_maxTries = DefaultMaxTries;
    bool m_retryDue = false;
    bool m_failed = false;
    bool m_signalsConnected = false;
    QString m_label;
    quint16 m_roundTripTime = 65535;
    qint64 m_sendTime = 0;
    bool m_aborted = false;
    QPointer<AppController> m_owner;
    QMutex m_parseLock;
    QMutex m_streamLock;
    QByteArray m_streamBuffer;
    QThread *m_parsingThread = nullptr;
    bool m_keepNumber = false;
    int m_nokCode = 0;
    bool m_hasNokCode = false;

private:
    // Disposal may hand the message to its parsing thread for deletion; this
    // flag makes that hand-over an explicit release/acquire pair.
    std::atomic<bool> m_disposed{false};

    void construct();
    int frameEnd(const QByteArray &data, int start) const;
    void logRejectedCommand(int code);
};
