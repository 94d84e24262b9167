#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Reads a share's answer to an upload as its bytes arrive: interim answers
// ("100 Continue" and other 1xx), then the final answer's status line,
// headers and body (with a length, chunked with trailers, or up to the end of
// the connection). Every part is capped: an answer to a PUT is small, so a
// share that sends more is failed rather than buffered. The outcome depends
// only on the bytes, never on how they were split into pieces.
class HttpAnswerReader
{
public:
    // Status line, headers and every interim answer before them together.
    static constexpr int kMaxHeadBytes = 64 * 1024;
    // Shares answer a PUT with an empty body or a short page (a few KB for an
    // error page or a small multistatus); 256 KB leaves them room many times
    // over while a share that streams without end is cut off early.
    static constexpr qint64 kMaxBodyBytes = 256 * 1024;
    // A chunk-size line: at most 16 hex digits plus extensions nobody sends.
    static constexpr int kMaxChunkLineBytes = 1024;

    enum class State
    {
        Head,
        Body,
        Complete,
        Failed
    };

    void feed(const QByteArray &bytes);

    State state() const { return m_state; }
    bool isComplete() const { return m_state == State::Complete; }
    bool hasFailed() const { return m_state == State::Failed; }
    QString failure() const { return m_failure; }

    // A "100 Continue" came before the final answer.
    bool continueSeen() const { return m_continueSeen; }
    int interimAnswers() const { return m_interimAnswers; }
    // Bytes of the final answer (not only of interim ones) have arrived.
    bool finalAnswerBegun() const { return m_status != 0 || !m_in.isEmpty(); }
    // The final answer's head is read: status, reason and headers are known.
    bool headRead() const { return m_status != 0; }
    // The body runs to the end of the connection: the answer is whole when it closes.
    bool endsWithConnection() const;

    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // The last value of a header, its name compared without case.
    QByteArray header(const QByteArray &name) const;
    bool chunked() const { return m_chunked; }
    // -1 when the answer gives none (chunked, or up to the end of the connection).
    qint64 contentLength() const { return m_contentLength; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Part
    {
        Head,
        Identity,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers
    };

    bool step();
    bool readHead();
    bool readChunkSize();
    bool readTrailers();
    bool takeBody(qint64 n);
    void consume(int n);
    void fail(const QString &text);
    bool applyLength();

    State m_state = State::Head;
    Part m_part = Part::Head;
    QString m_failure;
    QByteArray m_in;
    int m_scanned = 0;
    int m_headBytesUsed = 0;
    bool m_continueSeen = false;
    int m_interimAnswers = 0;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_chunked = false;
    qint64 m_contentLength = -1;
    qint64 m_chunkLeft = 0;
    QByteArray m_body;
};
