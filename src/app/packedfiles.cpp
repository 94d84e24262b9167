/*
 * Packs a list of files on several threads and hands the results back in list order. The
 * constructor starts the workers; each claims the next index under m_lock, reads and compresses
 * that file outside the lock, and parks the result in the m_done slot of the same index. take()
 * waits for the slot that is next in order, empties it and advances m_taken, which lets the
 * workers claim further files. Workers and taker sleep on the same condition variable, m_changed.
 */
#include "packedfiles.h"

#include <QFile>
#include <QThread>

#include <sched.h>
#include <zlib.h>

namespace {

constexpr qint64 kPackProbeBytes = 32 * 1024;

// The deflate streams of one worker, set up once for all its files.
class Compressor
{
public:
    explicit Compressor(int level)
    {
        // Negative window bits give raw deflate, with no zlib header or trailer.
        m_ready = deflateInit2(&m_probe, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        // m_ready stands last so that the second stream is set up even when the first failed; both
        // must succeed.
        m_ready =
            deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK && m_ready;
    }
    ~Compressor()
    {
        deflateEnd(&m_probe);
        deflateEnd(&m_stream);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    // Decided on the first 32 KiB (one deflate window): true when deflate shrinks it by a third.
    bool worthDeflating(const QByteArray &data)
    {
        const qint64 probe = qMin<qint64>(data.size(), kPackProbeBytes);
        // Without a probe the answer is yes and deflateAll decides; if the streams are not ready
        // it fails too, and the file is stored.
        if (probe == 0 || !m_ready || deflateReset(&m_probe) != Z_OK)
            return true;
        m_probeOut.resize(int(deflateBound(&m_probe, uLong(probe))));
        m_probe.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_probe.avail_in = uInt(probe);
        m_probe.next_out = reinterpret_cast<Bytef *>(m_probeOut.data());
        m_probe.avail_out = uInt(m_probeOut.size());
        if (deflate(&m_probe, Z_FINISH) != Z_STREAM_END)
            return true;
        // In whole numbers: of 32768 probed bytes, 21845 out passes (65535 <= 65536) and 21846
        // does not.
        return qint64(m_probe.total_out) * 3 <= probe * 2;
    }

    // Raw deflate of the whole of data in one call; false when zlib refuses.
    bool deflateAll(const QByteArray &data, QByteArray *out)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return false;
        out->resize(int(deflateBound(&m_stream, uLong(data.size()))));
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        m_stream.next_out = reinterpret_cast<Bytef *>(out->data());
        m_stream.avail_out = uInt(out->size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return false;
        out->resize(int(m_stream.total_out));
        return true;
    }

private:
    z_stream m_probe{};
    z_stream m_stream{};
    QByteArray m_probeOut;
    bool m_ready = false;
};

PackedFiles::File packOne(const QFileInfo &info, Compressor &compressor)
{
    PackedFiles::File file;
    QFile in(info.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        file.error = QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString());
        return file;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError || data.size() > PackedFiles::MaxFileBytes) {
        file.error = QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString());
        return file;
    }
    // Size and CRC-32 describe the plain bytes, whichever form ends up in data.
    file.size = quint64(data.size());
    file.crc = quint32(crc32_z(0, reinterpret_cast<const Bytef *>(data.constData()), z_size_t(data.size())));
    file.deflated = compressor.worthDeflating(data) && compressor.deflateAll(data, &file.data);
    if (!file.deflated)
        file.data = data;
    file.ok = true;
    return file;
}

} // namespace

PackedFiles::PackedFiles(QVector<QFileInfo> files, int level, int threads)
    : m_files(std::move(files)), m_level(level), m_window(2 * qMax(threads, 1)),
      m_done(size_t(m_files.size()))
{
    // Started last, when m_done has its full size, so the slots are never reallocated under a
    // worker.
    for (int i = 0; i < qMax(threads, 1); ++i)
        m_workers.emplace_back([this] { work(); });
}

PackedFiles::~PackedFiles()
{
    {
        // Set under the lock, or a worker between its check and its sleep could miss the wake-up
        // and join would hang.
        std::lock_guard<std::mutex> locker(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void PackedFiles::work()
{
    Compressor compressor(m_level);
    for (;;) {
        int index = 0;
        {
            std::unique_lock<std::mutex> locker(m_lock);
            // A worker keeps at most the window ahead of the writer, so memory stays bounded.
            m_changed.wait(
                locker, [this] { return m_stop || m_next >= m_files.size() || m_next < m_taken + m_window; });
            if (m_stop || m_next >= m_files.size())
                return;
            index = m_next++;
        }
        auto packed = std::make_unique<File>(packOne(m_files.at(index), compressor));
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_done[size_t(index)] = std::move(packed);
        }
        // Wakes all, since a single wake-up could go to a waiting worker instead of the taker.
        m_changed.notify_all();
    }
}

// For one calling thread: the index is read before the wait, which releases the lock, so two
// callers could pick the same slot.
PackedFiles::File PackedFiles::take()
{
    std::unique_lock<std::mutex> locker(m_lock);
    if (m_taken >= m_files.size())
        return File{false, QStringLiteral("no file left to take"), false, 0, 0, {}};
    const size_t index = size_t(m_taken);
    m_changed.wait(locker, [&] { return m_done[index] != nullptr; });
    File file = std::move(*m_done[index]);
    m_done[index].reset();
    ++m_taken;
    locker.unlock();
    m_changed.notify_all();
    return file;
}

int PackedFiles::usableProcessors()
{
    // The affinity mask counts only the processors this thread may run on: 2 on an 8-processor
    // machine restricted to two.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return qMax(1, CPU_COUNT(&set));
    return qMax(1, QThread::idealThreadCount());
}
