#include "packedfiles.h"

#include <QFile>
#include <QThread>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sched.h>

#include <limits>

namespace {

constexpr qint64 kPackProbeBytes = 32 * 1024;

// The compressor of one worker, set up once for all its files. A whole file is in memory, so it is
// compressed in one call by ISA-L's deflate, which does that at about twice libdeflate's fastest
// speed (and several times zlib's) for an output a few per cent larger; its output is a plain raw
// deflate stream, so every zip reader inflates it.
class Compressor
{
public:
    explicit Compressor(int level) : m_level(qBound(0, level, 3))
    {
        static const uint32_t levelBufferBytes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                                    ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
        m_levelBuffer.resize(int(levelBufferBytes[m_level]));
    }

    // Decided on the first 32 KiB (one deflate window): true when deflate shrinks it by a third,
    // that is when its output fits in two thirds of the input.
    bool worthDeflating(const char *data, qint64 size)
    {
        const qint64 probe = qMin<qint64>(size, kPackProbeBytes);
        if (probe == 0)
            return true;
        reserve(m_out, probe);
        return deflate(data, probe, m_out.data(), probe * 2 / 3) >= 0;
    }

    // Raw deflate of the whole of data in one call into *out; false when it does not fit the room
    // given (more than the data and a little), so the caller stores the data instead.
    bool deflateAll(const char *data, qint64 size, QByteArray *out)
    {
        const qint64 room = size + size / 16 + 1024 + ISAL_DEF_MAX_HDR_SIZE;
        reserve(m_out, room);
        const qint64 written = deflate(data, size, m_out.data(), room);
        if (written < 0)
            return false;
        *out = QByteArray(m_out.constData(), int(written));
        return true;
    }

    // The worker's read buffer, at least size bytes long: kept from file to file, as fresh memory
    // for every file costs page faults, and on several threads more than the compression itself.
    char *input(qint64 size)
    {
        reserve(m_in, size);
        return m_in.data();
    }

private:
    static void reserve(QByteArray &buffer, qint64 size)
    {
        if (buffer.size() < size)
            buffer.resize(int(size));
    }

    // Bytes written, or -1 when the output did not fit (or the library refused).
    qint64 deflate(const char *in, qint64 inSize, char *out, qint64 room)
    {
        isal_zstream stream;
        isal_deflate_stateless_init(&stream);
        stream.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(in));
        stream.avail_in = uint32_t(inSize);
        stream.next_out = reinterpret_cast<uint8_t *>(out);
        stream.avail_out = uint32_t(room);
        stream.level = uint32_t(m_level);
        stream.level_buf = reinterpret_cast<uint8_t *>(m_levelBuffer.data());
        stream.level_buf_size = uint32_t(m_levelBuffer.size());
        stream.gzip_flag = IGZIP_DEFLATE;
        stream.end_of_stream = 1;
        stream.flush = NO_FLUSH;
        if (isal_deflate_stateless(&stream) != COMP_OK || stream.avail_in != 0)
            return -1;
        return qint64(stream.total_out);
    }

    const int m_level;
    QByteArray m_levelBuffer;
    QByteArray m_in;
    QByteArray m_out;
};

PackedFiles::File packOne(const QFileInfo &info, Compressor &compressor)
{
    PackedFiles::File file;
    QFile in(info.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        file.error = QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString());
        return file;
    }
    // Read to its end (it may have grown since it was listed), one byte past the limit at most.
    qint64 capacity = qMin(in.size(), PackedFiles::MaxFileBytes) + 1;
    char *data = compressor.input(capacity);
    qint64 size = 0;
    for (;;) {
        const qint64 n = in.read(data + size, capacity - size);
        if (n < 0) {
            file.error = QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString());
            return file;
        }
        if (n == 0)
            break;
        size += n;
        if (size == capacity) {
            if (capacity > PackedFiles::MaxFileBytes)
                break;
            capacity = qMin(2 * capacity, PackedFiles::MaxFileBytes + 1);
            data = compressor.input(capacity);
        }
    }
    if (size > PackedFiles::MaxFileBytes) {
        file.error = QStringLiteral("cannot read %1: larger than %2 bytes")
                         .arg(in.fileName())
                         .arg(PackedFiles::MaxFileBytes);
        return file;
    }
    file.size = quint64(size);
    file.crc = quint32(libdeflate_crc32(0, data, size_t(size)));
    file.deflated = compressor.worthDeflating(data, size) && compressor.deflateAll(data, size, &file.data);
    if (!file.deflated)
        file.data = QByteArray(data, int(size));
    file.ok = true;
    return file;
}

} // namespace

PackedFiles::PackedFiles(QVector<QFileInfo> files, int level, int threads)
    : m_files(std::move(files)), m_level(level), m_window(2 * qMax(threads, 1)),
      m_done(size_t(m_files.size()))
{
    for (int i = 0; i < qMax(threads, 1); ++i)
        m_workers.emplace_back([this] { work(); });
}

PackedFiles::~PackedFiles()
{
    {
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
        m_changed.notify_all();
    }
}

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
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return qMax(1, CPU_COUNT(&set));
    return qMax(1, QThread::idealThreadCount());
}
