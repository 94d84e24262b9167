#include "httpanswerreader.h"

#include <limits>

namespace {
const QString kNoEndOfHeader = QStringLiteral("The share's answer has no end of header");
const QString kNoHttpAnswer = QStringLiteral("The share's answer is no HTTP answer");
const QString kBrokenChunk = QStringLiteral("The share's answer has a broken chunk");
const QString kBrokenLength = QStringLiteral("The share's answer has a broken length");
const QString kTooLong = QStringLiteral("The share's answer is too long");

// Where a block ending in an empty line ends (the index of its "\r\n\r\n"),
// -1 while it may still end within limit bytes, -2 once it cannot. Judged as
// if the bytes had come one at a time, so the split of the input does not
// matter. *scanned keeps how far no end was found, so a share that trickles
// its head byte by byte is not searched from the start each time.
int blockEnd(const QByteArray &in, int limit, int *scanned)
{
    const int end = in.indexOf("\r\n\r\n", *scanned);
    if (end < 0)
        *scanned = qMax(0, in.size() - 3);
    if ((end < 0 && in.size() > limit) || (end >= 0 && end + 3 > limit))
        return -2;
    return end;
}

bool isDigits(const QByteArray &text, int base)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    return true;
}

// A number of plain digits; false when it is none or does not fit a qint64.
bool parseNumber(const QByteArray &text, int base, qint64 *value)
{
    if (!isDigits(text, base))
        return false;
    qint64 v = 0;
    for (const char c : text) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (v > (std::numeric_limits<qint64>::max() - digit) / base)
            return false;
        v = v * base + digit;
    }
    *value = v;
    return true;
}
} // namespace

void HttpAnswerReader::feed(const QByteArray &bytes)
{
    if (m_state == State::Complete || m_state == State::Failed || bytes.isEmpty())
        return;
    m_in += bytes;
    while (m_state != State::Complete && m_state != State::Failed && step()) {
    }
}

bool HttpAnswerReader::endsWithConnection() const
{
    return m_state == State::Body && m_part == Part::Identity && m_contentLength < 0;
}

QByteArray HttpAnswerReader::header(const QByteArray &name) const
{
    for (int i = m_headers.size() - 1; i >= 0; --i) {
        if (m_headers.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return m_headers.at(i).second;
    }
    return QByteArray();
}

void HttpAnswerReader::fail(const QString &text)
{
    m_state = State::Failed;
    m_failure = text;
    m_in.clear();
}

// One step of reading; false when it needs more bytes (or reading has ended).
bool HttpAnswerReader::step()
{
    switch (m_part) {
    case Part::Head:
        return readHead();
    case Part::Identity:
        if (m_contentLength >= 0) {
            const qint64 take = qMin<qint64>(m_contentLength - m_body.size(), m_in.size());
            if (takeBody(take) && m_body.size() == m_contentLength)
                m_state = State::Complete;
            return false;
        }
        takeBody(m_in.size());
        return false;
    case Part::ChunkSize:
        return readChunkSize();
    case Part::ChunkData: {
        const qint64 take = qMin<qint64>(m_chunkLeft, m_in.size());
        if (!takeBody(take))
            return false;
        m_chunkLeft -= take;
        if (m_chunkLeft > 0)
            return false;
        m_part = Part::ChunkEnd;
        return true;
    }
    case Part::ChunkEnd:
        if (m_in.size() < 2)
            return false;
        // A chunk's data ends with its line end and nothing else.
        if (!m_in.startsWith("\r\n")) {
            fail(kBrokenChunk);
            return false;
        }
        consume(2);
        m_part = Part::ChunkSize;
        return true;
    case Part::Trailers:
        return readTrailers();
    }
    return false;
}

bool HttpAnswerReader::readHead()
{
    // Interim answers use up the same allowance, so a share that sends them without end is cut off.
    const int end = blockEnd(m_in, kMaxHeadBytes - m_headBytesUsed, &m_scanned);
    if (end == -2) {
        fail(kNoEndOfHeader);
        return false;
    }
    if (end < 0)
        return false;
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    const QByteArray statusText = lines.first().trimmed();
    const QList<QByteArray> statusLine = statusText.split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(kNoHttpAnswer);
        return false;
    }
    consume(end + 4);
    m_headBytesUsed += end + 4;
    if (status < 200) {
        ++m_interimAnswers;
        if (status == 100)
            m_continueSeen = true;
        return true;
    }
    m_status = status;
    m_reason = statusLine.mid(2).join(' ');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    m_state = State::Body;
    // These answers have no body whatever their headers say.
    if (m_status == 204 || m_status == 304) {
        m_contentLength = 0;
        m_state = State::Complete;
        return false;
    }
    m_chunked = header("Transfer-Encoding").toLower().contains("chunked");
    if (m_chunked) {
        m_part = Part::ChunkSize;
        return true;
    }
    if (!applyLength())
        return false;
    m_part = Part::Identity;
    if (m_contentLength == 0) {
        m_state = State::Complete;
        return false;
    }
    return true;
}

// Takes the Content-Length: every one given must be the same plain number.
bool HttpAnswerReader::applyLength()
{
    m_contentLength = -1;
    for (const auto &header : qAsConst(m_headers)) {
        if (header.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        qint64 length = 0;
        if (!parseNumber(header.second, 10, &length) || (m_contentLength >= 0 && length != m_contentLength)) {
            fail(kBrokenLength);
            return false;
        }
        m_contentLength = length;
    }
    if (m_contentLength > kMaxBodyBytes) {
        fail(kTooLong);
        return false;
    }
    return true;
}

bool HttpAnswerReader::readChunkSize()
{
    const int eol = m_in.indexOf("\r\n", m_scanned);
    if (eol < 0)
        m_scanned = qMax(0, m_in.size() - 1);
    if ((eol < 0 && m_in.size() > kMaxChunkLineBytes) || eol >= kMaxChunkLineBytes) {
        fail(kBrokenChunk);
        return false;
    }
    if (eol < 0)
        return false;
    const QByteArray line = m_in.left(eol);
    const int semicolon = line.indexOf(';');
    qint64 size = 0;
    if (!parseNumber((semicolon < 0 ? line : line.left(semicolon)).trimmed(), 16, &size)) {
        fail(kBrokenChunk);
        return false;
    }
    if (size > kMaxBodyBytes - m_body.size()) {
        fail(kTooLong);
        return false;
    }
    consume(eol + 2);
    m_chunkLeft = size;
    m_part = size == 0 ? Part::Trailers : Part::ChunkData;
    return true;
}

bool HttpAnswerReader::readTrailers()
{
    if (m_in.size() < 2)
        return false;
    int end = -1;
    if (m_in.startsWith("\r\n")) {
        end = -2; // no trailers: the line end after the last chunk ends the answer
    } else {
        const int found = blockEnd(m_in, kMaxHeadBytes, &m_scanned);
        if (found == -2) {
            fail(kTooLong);
            return false;
        }
        if (found < 0)
            return false;
        end = found;
    }
    // Trailers are not needed: dropped.
    consume(end == -2 ? 2 : end + 4);
    m_state = State::Complete;
    return false;
}

void HttpAnswerReader::consume(int n)
{
    m_in.remove(0, n);
    m_scanned = 0;
}

bool HttpAnswerReader::takeBody(qint64 n)
{
    if (m_body.size() + n > kMaxBodyBytes) {
        fail(kTooLong);
        return false;
    }
    m_body += m_in.left(int(n));
    consume(int(n));
    return true;
}
