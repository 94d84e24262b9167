#pragma once

#include <QIODevice>
#include <QString>

#include <vector>

// A file written under a temporary name beside its target and put in place by commit() only when
// every byte was written and synced, through the save code's file-system calls (FileSystemCalls),
// so a failed write, sync or rename of it can be tested. A crash or a failure leaves the old file.
class DurableFile : public QIODevice
{
public:
    explicit DurableFile(const QString &path = QString());
    // Drops an uncommitted file.
    ~DurableFile() override;

    void setFileName(const QString &path) { m_path = path; }
    QString fileName() const { return m_path; }
    // WriteOnly (Truncate implied); the folder must exist.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // The temporary file's descriptor, for callers that write it themselves (through FileIo)
    // instead of through write().
    int handle() const { return m_fd; }
    // Syncs the data and renames the file into place, then syncs the folder when the rename made
    // a new name there; false when anything written before failed or this fails (the target is
    // untouched, except that a new file whose folder could not be synced stays in place). The device
    // is closed afterwards either way.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancelWriting();
    // Folders that got new names for this file (folders made for it, see FileIo::makeFolders):
    // commit() syncs them as well, and fails when that fails.
    void syncFoldersOnCommit(const std::vector<QByteArray> &folders) { m_foldersToSync = folders; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    static constexpr qint64 kBufferBytes = 64 * 1024;

    bool flushBuffer();
    void failWith(int error);
    void drop();

    QString m_path;
    QByteArray m_temporary;
    QByteArray m_buffer;
    int m_fd = -1;
    bool m_failed = false;
    std::vector<QByteArray> m_foldersToSync;
};
