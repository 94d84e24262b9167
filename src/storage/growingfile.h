#pragma once

#include <QObject>

#include <atomic>

// A file that one thread writes while another reads what is already final: the writer attaches
// the file it has created, announces how many leading bytes will not change any more, and ends with the
// whole size (or a failure); the reader reads those bytes through its own descriptor, which keeps
// the file whatever it is renamed to meanwhile. A reader that gives up cancels, and the writer
// asks cancelled() to stop early.
class GrowingFile : public QObject
{
    Q_OBJECT
public:
    explicit GrowingFile(QObject *parent = nullptr);
    ~GrowingFile() override;

    // Writer side.
    // Opens the file for reading (call before the file is renamed, if it is).
    bool attach(const QString &path);
    // The first bytes bytes are final.
    void advance(qint64 bytes);
    // Writing has ended: ok with the file complete at size bytes, or failed.
    void finish(bool ok, qint64 size);
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Reader side.
    qint64 finalBytes() const { return m_final.load(std::memory_order_acquire); }
    bool isFinished() const { return m_state.load(std::memory_order_acquire) != Writing; }
    bool succeeded() const { return m_state.load(std::memory_order_acquire) == Complete; }
    // Up to max bytes from offset, within the final ones; -1 on a read error.
    qint64 read(qint64 offset, char *data, qint64 max) const;
    void cancel() { m_cancelled.store(true, std::memory_order_release); }

signals:
    // From the writer's thread: more bytes are final, or writing has ended.
    void grown();

private:
    enum State
    {
        Writing,
        Complete,
        Failed
    };
    void notify(qint64 bytes);

    int m_fd = -1;
    std::atomic<qint64> m_final{0};
    std::atomic<int> m_state{Writing};
    std::atomic<bool> m_cancelled{false};
    // Announcements are spaced, so thousands of small entries do not each wake the reader.
    std::atomic<qint64> m_announced{0};
};
