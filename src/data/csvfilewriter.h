#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

// Writes pieces of an open file in a thread of its own, one piece at a time, so the caller can
// fill its next piece while the last one is copied to the page cache and sent to the disk.
class CsvFileWriter
{
public:
    explicit CsvFileWriter(int fd);
    // Waits for the piece being written.
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter &) = delete;
    CsvFileWriter &operator=(const CsvFileWriter &) = delete;

    // Starts writing `size` bytes from `data` after the previous piece has been written (call
    // wait() first). The bytes must stay as they are until wait() returns.
    void start(const char *data, size_t size);
    // Waits until the piece is written; 0, or the error number of the first write that failed
    // (later pieces are then not written).
    int wait();

private:
    void run();
    int writePiece(const char *data, size_t size);

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_data = nullptr;
    size_t m_size = 0;
    bool m_busy = false;
    bool m_stop = false;
    int m_error = 0;
    long long m_offset = 0;
    std::thread m_thread;
};
