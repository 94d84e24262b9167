#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class Storable;

// Files that are written one after another and made durable together.
//
// A save file waits for the disk once per file: its data, then a journal commit for the new file.
// A stage that writes hundreds of chunk files pays that wait hundreds of times, one after the
// other. Here each file goes to a temporary file beside its target as soon as it is added, and the
// kernel starts writing it out at once; commit() then syncs all of them side by side (the journal
// commits once for the lot) and only then renames each into place. So a file under its target name
// is always complete and synced, exactly as with a save file: a crash before the rename leaves the
// old file, after it the new one, never part of one.
//
// Use from one thread at a time. Objects whose records were added must outlive the commit (the
// callbacks run inside commit()). A rename that makes a new name, and a folder the batch made, are
// durable only once their folder is synced: the commit syncs each such folder once, after the
// renames, and a file whose folder could not be synced counts as not in place.
class SaveBatch
{
public:
    // Called once per added file when the batch commits or discards it: true when the file is now
    // in place under its target name.
    using Done = std::function<void(bool inPlace)>;

    SaveBatch() = default;
    // Discards whatever was not committed.
    ~SaveBatch();
    SaveBatch(const SaveBatch &) = delete;
    SaveBatch &operator=(const SaveBatch &) = delete;

    // Writes bytes into a new temporary file beside path (creating the folder) and starts its
    // writeback. False when it could not be written; nothing is pending for it then and done is
    // not called.
    bool add(const QString &path, const QByteArray &bytes, Done done = Done());
    // The record the object's own save would write (Storable::recordForSave), added like a file.
    bool add(Storable &object, Done done = Done());
    // Makes every pending file durable, then renames each into place. A file that could not be
    // synced is not renamed (its target keeps the old content). True when every pending file is in
    // place. The batch is empty afterwards either way.
    bool commit();
    // Removes the pending temporary files; their targets stay as they were.
    void discard();

    int pendingFiles() const { return int(m_pending.size()); }
    qint64 pendingBytes() const { return m_pendingBytes; }

private:
    struct Pending
    {
        QByteArray target; // encoded file names
        QByteArray temporary;
        qint64 bytes = 0;
        Done done;
        bool newName = false; // nothing stood under the target before the rename
    };
    static void finish(Pending &pending, bool inPlace);
    // Makes the folder (and those above it that are missing), noting each one made.
    void makeFolder(const QString &folder);
    // The folders that must be synced for the file's name to be durable.
    std::vector<QByteArray> foldersToSync(const Pending &file) const;

    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::set<QByteArray> m_madeFolders; // encoded, made by this batch since its last commit
};
