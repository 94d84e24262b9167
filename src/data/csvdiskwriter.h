#pragma once

#include "csvbuffer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Writes the aligned front pieces of an export file past the page cache, from a thread of its own:
// the formatting thread neither copies the bytes into the cache nor waits for the disk while it
// makes the next piece. Used only where the file system takes direct writes.
class CsvDiskWriter
{
public:
    // Direct writes need buffers, sizes and file offsets on this boundary.
    static constexpr size_t kAlignment = CsvBuffer::kAlignment;

    // Turns on direct writes for fd (positioned at an aligned offset); nullptr when the file
    // system refuses them, and fd stays as it was.
    static std::unique_ptr<CsvDiskWriter> start(int fd);
    // Waits for the piece in flight, ends the thread and turns direct writes off again.
    ~CsvDiskWriter();
    CsvDiskWriter(const CsvDiskWriter &) = delete;
    CsvDiskWriter &operator=(const CsvDiskWriter &) = delete;

    // Hands over the front of `bytes` that fills whole alignment units; `bytes` comes back as a
    // buffer the writer is done with, holding the rest. Waits while the previous piece is still
    // being written. False once a piece has failed.
    bool write(CsvBuffer &bytes);
    // Waits for the piece in flight and turns direct writes off, so the last, unaligned bytes can
    // follow through the cache. False when a piece failed.
    bool finish();
    // The errno of the failed piece, 0 when none failed.
    int error() const;

private:
    CsvDiskWriter(int fd, int flags);
    void run();
    bool waitIdle(std::unique_lock<std::mutex> &lock);

    const int m_fd;
    const int m_flags; // the descriptor's flags before direct writes
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    CsvBuffer m_inFlight;
    size_t m_inFlightBytes = 0;
    bool m_busy = false;
    bool m_stop = false;
    bool m_direct = true;
    int m_error = 0;
    std::thread m_thread;
};
