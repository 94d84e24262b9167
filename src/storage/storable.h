#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <mutex>

class GrowingFile;
class QThread;
class QTimer;

// Base of every object kept in a file of its own. The file is
// storagePath() + "/" + generateFileName() + "." + extension(); its content is
// whatever writeToStream() writes, and it starts with the stored-record format
// version (writeFormatVersion / readFormatVersion).
//
// Stored files may come from another machine through the cloud share, so every
// reader must treat them as untrusted: check the stream status after each field
// and never allocate from a count read from the file before checking it against
// the bytes left and a cap (readCount, readVector, readVariantMap ...).
class Storable : public QObject
{
    Q_OBJECT
public:
    // Format of every stored file. Fixed, so a library update cannot change the files.
    static constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_13;
    enum LoadMode
    {
        HeaderOnly = 0,
        FullData = 1
    };

    explicit Storable(QObject *parent = nullptr);
    ~Storable() override;

    // ---- Virtual operations (the order is part of the class's layout) ----
    // Sets load mode 1, then loadFromFile(getAbsoluteFileName(), true).
    virtual bool loadFromDisk();
    // Display label (cloud meta "Label", sort key of the list models).
    virtual QString label() = 0;
    // Load mode 0: header loaded; load mode 1: data loaded; else false.
    virtual bool isLoaded();
    // The cloud meta object: "Id", "LocalChangeTime", "Label", "State", all strings.
    virtual QJsonObject toJson();
    // File name without folder and extension (as a rule the sanitised hexadecimal id).
    virtual QString generateFileName() = 0;
    virtual quint8 state();

public slots:
    // Save now (or start the deferred-save timer when deferred saving is on); see saveToDiskImmediate.
    virtual bool saveToDisk();
    // Removes the object's file (never a folder).
    virtual bool eraseFromDisk();

public:
    // Folder of the file, without a trailing "/".
    virtual QString storagePath() = 0;
    // Type name used in log lines (for example "Tracklist").
    virtual QString typeName() = 0;
    // File extension without the dot.
    virtual QString extension() = 0;
    // "" here; subclasses return "Data/", "Kits/" or "Devices/".
    virtual QString cloudSubfolder();
    // Reads one object (see the contract in API notes): the target is this
    // object when inPlace, else a new object of the same class; the target takes
    // this object's load mode; on success the target is moved to the home thread,
    // out is set and true returned. The loaded-from-disk signal is not emitted
    // here but by announceLoaded(), once the target is marked loaded.
    // Must return false when the stream status is not Ok.
    virtual bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) = 0;
    // Writes the object; begins with writeFormatVersion(stream).
    virtual void writeToStream(QDataStream &stream) = 0;
    // About how many bytes writeToStream writes, at least as many where it can tell (0: unknown).
    // A large record is then made in memory reserved and faulted in at once, not grown page by page.
    virtual qint64 recordBytesHint() { return 0; }
    // The base's file reader. Reading in place returns true at once when
    // isLoaded(); a probe reading other objects always reads.
    virtual bool loadFromFile(const QString &path, bool inPlace);

    // ---- Plain interface ----
    quint64 getId() const { return m_id.load(); }
    QDateTime getLocalChangeTime() const;
    // The local change time every save stamps: the clock's time, unless a program that must write
    // the same files on every run (the build's sample data) fixes it before its first save.
    static void fixChangeTime(const QDateTime &time);
    QVariantMap getAttributes() const;

    Q_INVOKABLE void setAttribute(QString Key, QVariant Value);
    Q_INVOKABLE QVariant getAttribute(QString Key, QVariant DefaultValue = QVariant());

    void setLoadMode(int mode) { m_loadMode.store(mode); }
    int loadMode() const { return m_loadMode.load(); }
    bool isHeaderLoaded() const { return m_headerLoaded.load(); }
    bool isDataLoaded() const { return m_dataLoaded.load(); }

    // The object's recursive lock, held while its file is read or written.
    // Storable is BasicLockable, so std::lock_guard<Storable> works.
    void lock();
    void unlock();
    // Takes the lock only when nobody else holds it; for callers that must not wait.
    bool tryLock() { return m_lock.try_lock(); }

    // Reads every file of storagePath() with exactly extension() on the global
    // thread pool, oldest first; this object only serves as a probe. Objects
    // read are handed to the calling thread. Emits scanFinished at the end.
    void startScan(bool deleteWhenFinished);
    // The work of startScan, synchronously on the calling thread.
    void scanFolder();
    // Moves object to the recorded home thread, if any (call on each object a reader creates).
    void moveToHomeThread(QObject *object);
    // loadFromFile(path, true) in the current load mode, then moves this object home.
    bool loadFromPath(const QString &path);

    // (meta file, archive) in the incoming / outgoing cloud-sync folders.
    QPair<QString, QString> getCloudSyncInFiles();
    QPair<QString, QString> getCloudSyncOutFiles();
    // Writes the outgoing archive and meta file; tap, when given, reads the archive while it is
    // written (it is not finished here).
    bool stageForCloudSync(GrowingFile *tap = nullptr);
    // What a staging writes, taken from the object in its own thread, so that a staging in
    // another thread needs nothing of the object (which may go meanwhile).
    struct CloudStaging
    {
        QPair<QString, QString> out; // (meta file, archive)
        QString sourceDir;
        QString sourceFile;
        QString name;
        QJsonObject meta;
    };
    CloudStaging cloudStaging();
    static bool stage(const CloudStaging &staging, GrowingFile *tap = nullptr);

    // Deferred saving (1000 ms after the last request); off unless switched on.
    void setDeferredSave(bool deferred) { m_deferredSave.store(deferred); }

    // While a hold lives, save requests are left to its holder, which makes the record with
    // recordForSave after the hold has ended and writes it itself (e.g. off the GUI thread).
    class SaveHold
    {
    public:
        explicit SaveHold(Storable *item) : m_item(item) { ++m_item->m_saveHolds; }
        ~SaveHold() { --m_item->m_saveHolds; }
        SaveHold(const SaveHold &) = delete;
        SaveHold &operator=(const SaveHold &) = delete;

    private:
        Storable *m_item;
    };

    // ---- Stream helpers for every reader and writer of stored data ----
    // Big-endian, kStreamVersion. Applied by the base to every stored file;
    // use it for any other stream that holds stored data.
    static void prepareStream(QDataStream &stream);
    // Bytes left to read on the stream's device (0 without a device).
    static qint64 bytesLeft(const QDataStream &stream);
    // Marks the stream as holding corrupt data (keeps an earlier error) and returns false.
    static bool fail(QDataStream &stream);
    // True when the stream status is Ok (use after reading a group of fields).
    static bool streamOk(const QDataStream &stream) { return stream.status() == QDataStream::Ok; }
    // Reads the fields in order and reports whether the stream is still good.
    template <typename... Fields> static bool readFields(QDataStream &stream, Fields &...fields)
    {
        (stream >> ... >> fields);
        return streamOk(stream);
    }

    // Writes dataStreamVersion() as qint64.
    static void writeFormatVersion(QDataStream &stream);
    // Reads the stored-record format version; false (stream marked corrupt)
    // when unreadable, not positive, or newer than dataStreamVersion().
    static bool readFormatVersion(QDataStream &stream, qint64 &version);

    // Checks a count read from a file before anything is allocated from it:
    // 0 <= count <= cap and count * minBytesPerItem <= bytesLeft(stream)
    // (minBytesPerItem below 1 counts as 1). On failure marks the stream corrupt.
    static bool checkCount(QDataStream &stream, qint64 count, qint64 minBytesPerItem, qint64 cap);
    // Reads a count of type CountT (as the writer wrote it), then checkCount.
    template <typename CountT>
    static bool readCount(QDataStream &stream, CountT &count, qint64 minBytesPerItem, qint64 cap)
    {
        count = 0;
        stream >> count;
        if (!streamOk(stream))
            return false;
        if constexpr (!std::numeric_limits<CountT>::is_signed) {
            if (quint64(count) > quint64(std::numeric_limits<qint64>::max())) {
                count = 0;
                return fail(stream);
            }
        }
        if (!checkCount(stream, qint64(count), minBytesPerItem, cap)) {
            count = 0;
            return false;
        }
        return true;
    }

    // Safe counterparts of Qt's container readers (which reserve from the
    // stored count). Same byte layout as Qt's writers (quint32 count, items).
    // minBytesPerItem: the least bytes one item occupies in the stream.
    template <typename T>
    static bool readVector(QDataStream &stream, QVector<T> &vector, qint64 minBytesPerItem, qint64 cap)
    {
        vector.clear();
        quint32 count = 0;
        if (!readCount(stream, count, minBytesPerItem, qMin<qint64>(cap, std::numeric_limits<int>::max())))
            return false;
        vector.resize(int(count));
        for (quint32 i = 0; i < count; ++i) {
            stream >> vector[int(i)];
            if (!streamOk(stream)) {
                vector.clear();
                return false;
            }
        }
        return true;
    }
    static bool readStringList(QDataStream &stream, QStringList &list, qint64 cap = kDefaultCap);
    // A variant as QVariant's own writer stores it. Accepts the plain value
    // types, QString, QByteArray, date/time, QUrl, QUuid, geometry types and
    // the containers QVariantList, QVariantMap, QVariantHash, QStringList,
    // QByteArrayList (counts checked, nesting limited); refuses the rest.
    static bool readVariant(QDataStream &stream, QVariant &value);
    static bool readVariantMap(QDataStream &stream, QVariantMap &map, qint64 cap = kDefaultCap);

    // A cap for lists that have no tighter natural bound.
    static constexpr qint64 kDefaultCap = 16 * 1024 * 1024;

    // The stored attribute map (for subclasses that keep it in their layout).
    void writeAttributes(QDataStream &stream) const;
    bool readAttributes(QDataStream &stream);

signals:
    void persistentChanged(Storable *item);
    void volatileChanged(Storable *item);
    void scanFinished();
    void startSaveTimer();
    void stopSaveTimer();

public:
    // The content saveToDiskImmediate would write, made now (the change time moves as with a save),
    // for a caller that writes it with writeRecordFile off its own thread. False when the stream failed.
    bool recordForSave(QByteArray *bytes, QString *path);
    // Writes such a record through a save file (creating its folder); true only when committed.
    static bool writeRecordFile(const QString &path, const QByteArray &bytes);

    // Makes the record now and hands it to the writer thread (StorableWriter), which writes the
    // saves of one object in the order they were made. The result is true once the file holds this
    // record or a newer one, false when that write failed (at once when no record could be made);
    // then runs in the writer thread just before. For a caller that needs the outcome without
    // waiting on its own thread.
    std::shared_future<bool> queueSave(std::function<void(bool saved)> then = {});

    // Saves the object's record now and tells done(saved) on this thread once the outcome is
    // known: at once when the record was written here, from the event loop when it was queued on
    // the background-save thread (never when context has gone by then). Reporting a failure is
    // left to done. Under a save hold done(true) runs at once, the holder writing the record.
    void saveThen(QObject *context, std::function<void(bool saved)> done);

    // Saves asked for on this thread (the application's GUI thread; null: none) only queue the
    // record and return: the thread never waits on the disk.
    static void setBackgroundSaveThread(QThread *thread);
    static bool savesInBackground();

    // Writes the record on this thread and waits for it, whatever thread this is: straight into
    // its save file, or through the writer's queue behind a record of this file that still waits
    // there. True once it is in place.
    bool writeNow();

public slots:
    // Writes the record and returns whether it is in place. On the background-save thread the
    // record is only queued: true then means it was made; a write that fails later is reported to
    // the user through the notification hub's error, and a caller that must know uses saveThen()
    // or queueSave().
    bool saveToDiskImmediate();
    // storagePath() + "/" + generateFileName() + "." + extension().
    QString getAbsoluteFileName();

protected:
    void setId(quint64 id) { m_id.store(id); }
    void setLocalChangeTime(const QDateTime &time);
    // Marks target as read in the given load mode (used by loadFromFile).
    static void markLoaded(Storable *target, int mode);
    // Emits the class's loaded-from-disk signal(s) for an object this reader
    // has just read. loadFromFile calls it after markLoaded, so a receiver
    // (often in another thread) never meets an object that still reports
    // itself not loaded, and never races the mark when it deletes the object.
    virtual void announceLoaded(Storable *loaded);
    // Subclasses call this when they release their sample data.
    void clearDataLoaded() { m_dataLoaded.store(false); }
    QThread *homeThread() const { return m_homeThread.load(); }

private:
    static bool readVariantDepth(QDataStream &stream, QVariant &value, int depth);
    static bool readVariantMapDepth(QDataStream &stream, QVariantMap &map, qint64 cap, int depth);

    mutable std::mutex m_fieldsMutex; // attributes and change time
    QVariantMap m_attributes;
    std::atomic<int> m_loadMode{FullData};
    std::recursive_mutex m_lock;
    std::atomic<bool> m_headerLoaded{false};
    std::atomic<bool> m_dataLoaded{false};
    QDateTime m_localChangeTime;
    std::atomic<QThread *> m_homeThread{nullptr};
    std::atomic<quint64> m_id{0};
    std::atomic<bool> m_deferredSave{false};
    std::atomic<int> m_saveHolds{0};
    QTimer *m_saveTimer = nullptr;
};
