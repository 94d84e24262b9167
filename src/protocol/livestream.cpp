/*
 * Turns raw live bytes into a header find and decoded packets, and asks for current values. Both
 * stream listeners work under m_streamLock: the first searches its buffer for a measurement header
 * and is then done, the second feeds each chunk to the cutter, which hands complete payloads back
 * to parseRecords through a callback. The current-value request takes the framed request and
 * answer path of Message instead, with a process-wide format function behind its own mutex.
 */
#include "livestream.h"

#include "fieldreaders.h"
#include "logcategories.h"
#include "utils.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <mutex>

// ---- LivePacketCutter ----

void LivePacketCutter::append(const QByteArray &chunk)
{
    // Bounded after the cut, not here: a backlog read at once is longer than the limit, and its
    // oldest packets are samples like the others.
    m_buffer.append(chunk);
}

LivePacketCutter::Counts
LivePacketCutter::cut(const std::function<bool(const QByteArray &, int, int)> &decode)
{
    Counts counts;
    const int size = m_buffer.size();
    const auto *b = reinterpret_cast<const uchar *>(m_buffer.constData());
    int consumed = 0; // bytes up to the end of the last packet
    int i = 0;
    // Three bytes are needed to see the start marker and the length.
    while (i + 3 <= size) {
        if (b[i] != 0xAA || b[i + 1] != 0x55) {
            ++i;
            continue;
        }
        const int n = b[i + 2];
        // Longer payloads are not packets: the start marker is passed over.
        if (n > MaxPayload) {
            ++i;
            continue;
        }
        // A packet takes n + 5 bytes: two start bytes, the length, the payload and two end bytes.
        // With n = 12 that is 17.
        if (i + n + 5 > size)
            break; // incomplete: waits for the next chunk
        if (b[i + 3 + n] != 0xBB || b[i + 4 + n] != 0x66) {
            // One byte only, since a real packet may begin inside what looked like this one's
            // payload.
            ++i;
            continue;
        }
        // An empty payload counts as an error without decode being called.
        if (n > 0 && decode(m_buffer, i + 3, n))
            ++counts.decoded;
        else
            ++counts.errors;
        i += n + 5;
        consumed = i;
    }
    // Removal waits until the loop is over, because b and decode read the buffer in place.
    if (consumed > 0)
        m_buffer.remove(0, consumed);
    // What waits for the next chunk: an incomplete packet, or bytes that hold none.
    if (m_buffer.size() > Message::StreamBufferLimit)
        m_buffer.remove(0, m_buffer.size() - Message::StreamBufferLimit);
    return counts;
}

// ---- LiveStreamParseHeader ----

LiveStreamParseHeader::LiveStreamParseHeader(quint64 deviceSerial) : ParseHeader(deviceSerial)
{
    m_commandTag = QByteArrayLiteral("<LiveStreamParseHeader>");
    m_answerTag = m_commandTag;
    m_nokTag = m_commandTag;
}

bool LiveStreamParseHeader::tryToParseStream(QByteArray data)
{
    bool found = false;
    {
        QMutexLocker locker(&m_streamLock);
        appendToStreamBuffer(data);
        // A buffer of 16 bytes or fewer cannot hold a header.
        found = m_streamBuffer.size() > 16 && searchHeaders(m_streamBuffer);
        if (found) {
            setDone(true);
            qDebug() << " Stream header parsed successfully";
        }
        trimStreamBuffer();
    }
    qCDebug(lcThreading) << " try parse stream in thread: " << QThread::currentThread();
    return found;
}

// ---- ParseLiveStream ----

ParseLiveStream::ParseLiveStream(quint64 deviceSerial, quint64 measurementId)
    : ParseDataStream(deviceSerial, measurementId)
{
    m_commandTag = QByteArrayLiteral("<ParseLiveStream>");
    m_answerTag = m_commandTag;
    m_nokTag = m_commandTag;
}

bool ParseLiveStream::tryToParseStream(QByteArray data)
{
    QMutexLocker locker(&m_streamLock);
    m_cutter.append(data);
    const LivePacketCutter::Counts counts =
        m_cutter.cut([this](const QByteArray &buffer, int start, int length) {
            return parseRecords(buffer, start, length);
        });
    m_decoded += counts.decoded;
    m_errors += counts.errors;
    if (counts.errors > 0 || m_cutter.buffer().size() > 1000)
        qCDebug(lcLive).noquote() << idToHexString(m_deviceSerial) << "packets parsed:" << counts.decoded
                                  << "packets error:" << counts.errors
                                  << "buffer:" << m_cutter.buffer().size();
    // Emitted once per chunk, even when no packet was complete, and with m_streamLock held: a
    // directly connected slot must not call tryToParseStream again.
    emit PacketComplete();
    return false;
}

// ---- GetCurrentValues ----

namespace {

std::mutex g_formatMutex;
GetCurrentValues::ValueFormat g_format;

} // namespace

void GetCurrentValues::setValueFormat(ValueFormat format)
{
    std::lock_guard<std::mutex> guard(g_formatMutex);
    g_format = std::move(format);
}

GetCurrentValues::GetCurrentValues(quint64 deviceSerial, qint16 count) : Message(deviceSerial), m_count(count)
{
}

void GetCurrentValues::BeforeComposeHook()
{
    m_commandTag = QByteArrayLiteral("<GetCurVal>");
    m_answerTag = QByteArrayLiteral("<SndCurVal>");
    m_payload.resize(2);
    int pos = 0;
    putUInt16BE(quint16(m_count), pos);
    // A count of 3 gives 4 + 18 = 22 bytes; a negative count expects the sample number alone.
    m_expectedAnswerLength = 4 + 6 * qMax<int>(0, m_count);
}

bool GetCurrentValues::parseAnswerPayload(const QByteArray &data, int start, int end)
{
    Q_UNUSED(end)
    ValueFormat format;
    {
        std::lock_guard<std::mutex> guard(g_formatMutex);
        // Copied so that the function runs without the lock held and one answer uses one format
        // throughout.
        format = g_format;
    }
    quint64 offset = quint64(start);
    bool ok = false;
    const quint32 sampleNumber = readUInt32BE(data, offset, &ok);
    if (!ok) {
        qDebug() << "GetCurrentValues failed to parse sampleNumber";
        return false;
    }
    for (int k = 0; k < m_count; ++k) {
        const quint16 trackId = readUInt16BE(data, offset, &ok);
        if (!ok) {
            qDebug() << "GetCurrentValues failed to parse track id for track: " << k;
            // Values already emitted for earlier tracks are not taken back; ok stays false and
            // fails the answer.
            break;
        }
        const quint32 raw = readUInt32BE(data, offset, &ok);
        if (!ok) {
            qDebug() << "GetCurrentValues failed to parse track: " << k;
            break;
        }
        bool isSigned = false;
        double scale = 1.0;
        if (format && !format(trackId, &isSigned, &scale)) {
            // A format that refuses the track may already have written to its out-parameters, so
            // the defaults are put back.
            isSigned = false;
            scale = 1.0;
        }
        // The same bits read two ways: 0xFFFFFFFF is -1 when signed and 4294967295 when not,
        // before scaling.
        const double value = (isSigned ? double(qint32(raw)) : double(raw)) * scale;
        qDebug().noquote() << "Serial:" + idToHexString(m_deviceSerial) +
                                  " \t\t id: " + QString::number(trackId, 16) +
                                  " sample: " + QString::number(sampleNumber) +
                                  " value: " + QString::number(value);
        emit gotCurrentValue(m_deviceSerial, trackId, sampleNumber, value);
    }
    if (!ok)
        qDebug() << "GetCurrentValues failed to parse response data";
    return ok;
}
