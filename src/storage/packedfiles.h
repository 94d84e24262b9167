#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Packs files for an archive on several threads at once and hands them out in their order, so one
// writer can append them while the next ones are being compressed. Each file is read whole and
// either raw-deflated at the given ISA-L deflate level (0 to 3) or, when its first 32 KiB show that deflate
// gains less than a third, kept as it is. At most a window of files is held packed ahead of the writer.
class PackedFiles
{
public:
    struct File
    {
        bool ok = false;
        QString error;
        bool deflated = false;
        quint32 crc = 0;
        quint64 size = 0;
        QByteArray data; // raw deflate when deflated, else the file's bytes
    };

    // Files larger than this are left to a streaming writer: held whole they would cost their size
    // in memory, times the window.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // Starts packing files with threads workers (at least one) at ISA-L's deflate level (0 to 3).
    PackedFiles(QVector<QFileInfo> files, int level, int threads);
    ~PackedFiles();
    PackedFiles(const PackedFiles &) = delete;
    PackedFiles &operator=(const PackedFiles &) = delete;

    // Waits for the next file in order and hands it over; call once per file, in order.
    File take();

    // The processors this process may run on (its affinity), at least one.
    static int usableProcessors();

private:
    void work();

    const QVector<QFileInfo> m_files;
    const int m_level;
    const int m_window;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<File>> m_done; // by index; taken ones are released
    int m_next = 0;                            // the next file a worker takes
    int m_taken = 0;                           // files handed to the writer
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};
