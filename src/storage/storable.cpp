#include "storable.h"

#include "durablefile.h"
#include "filesystemcalls.h"
#include "helper.h"
#include "korvanhelper.h"
#include "logcategories.h"
#include "notificationhub.h"
#include "pagepopulate.h"
#include "storablewriter.h"
#include "utils.h"
#include "zipstaging.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaType>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <limits>
#include <new>

namespace {
// Set once before any save, read by the saving threads.
QDateTime g_fixedChangeTime;

QDateTime changeTimeNow()
{
    return g_fixedChangeTime.isValid() ? g_fixedChangeTime : QDateTime::currentDateTime();
}

// The thread that stores records queued by the other threads.
std::atomic<QThread *> g_backgroundSaveThread{nullptr};

// Orders what the writer's thread hands to the application's thread: the event queue's own lock is
// not seen by the race checker.
std::mutex &handOverLock()
{
    static std::mutex lock;
    return lock;
}

// Runs work on the application's (GUI) thread, from whichever thread calls.
void runOnApplicationThread(std::function<void()> work)
{
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application)
        return;
    std::lock_guard<std::mutex> made(handOverLock());
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work)] {
            std::unique_lock<std::mutex> read(handOverLock());
            const std::function<void()> mine = work;
            read.unlock();
            mine();
        },
        Qt::QueuedConnection);
}

// Nested containers in a stored variant deeper than this are refused, so a
// crafted file cannot exhaust the stack.
constexpr int kMaxVariantDepth = 32;

// Least bytes of one stored variant: type id (4) and null flag (1).
constexpr qint64 kMinVariantBytes = 5;
// Least bytes of one stored QString or QByteArray: the length field.
constexpr qint64 kMinStringBytes = 4;

bool isPlainVariantType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QBitArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QColor:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        return true;
    default:
        return false;
    }
}

// QString / QByteArray lists: Qt's readers of the items allocate in steps, only
// the list itself must be guarded.
template <typename Item> bool readItemList(QDataStream &stream, QList<Item> &list, qint64 cap)
{
    list.clear();
    quint32 count = 0;
    if (!Storable::readCount(stream, count, kMinStringBytes, cap))
        return false;
    list.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        Item item;
        stream >> item;
        if (!Storable::streamOk(stream)) {
            list.clear();
            return false;
        }
        list.append(item);
    }
    return true;
}

// Reserves a large record's room and faults its pages in with one call: growing it as the stream
// writes would fault in (and copy) page after page, which costs ten to twenty times as much on
// virtual machines.
void reserveRecord(QByteArray *bytes, qint64 hint)
{
    constexpr qint64 kLargeRecord = 256 * 1024;
    if (hint < kLargeRecord || hint >= qint64(std::numeric_limits<int>::max()))
        return;
    bytes->reserve(int(hint));
    // The whole pages inside the room; only a hint, faults do the same where it is refused.
    const quintptr page = 4096;
    const quintptr begin = (quintptr(bytes->data()) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(bytes->data()) + quintptr(hint)) & ~(page - 1);
    if (end > begin)
        populatePagesForWrite(reinterpret_cast<void *>(begin), size_t(end - begin));
}

} // namespace

void Storable::fixChangeTime(const QDateTime &time)
{
    g_fixedChangeTime = time;
}

Storable::Storable(QObject *parent) : QObject(parent)
{
    static const int registered = qRegisterMetaType<Storable *>("Storable*");
    Q_UNUSED(registered)
    // Every announced persistent change saves the object.
    connect(this, &Storable::persistentChanged, this, &Storable::saveToDisk);
}

Storable::~Storable()
{
    if (m_saveTimer) {
        if (m_saveTimer->thread() == QThread::currentThread())
            delete m_saveTimer;
        else
            m_saveTimer->deleteLater();
    }
}

bool Storable::loadFromDisk()
{
    setLoadMode(FullData);
    return loadFromFile(getAbsoluteFileName(), true);
}

bool Storable::isLoaded()
{
    switch (loadMode()) {
    case HeaderOnly:
        return m_headerLoaded.load();
    case FullData:
        return m_dataLoaded.load();
    default:
        return false;
    }
}

QJsonObject Storable::toJson()
{
    const QDateTime changed = getLocalChangeTime();
    QJsonObject json;
    json.insert(QStringLiteral("Id"), idToHexString(getId()));
    json.insert(QStringLiteral("LocalChangeTime"),
                QString::number(changed.isValid() ? changed.toSecsSinceEpoch() : 0));
    json.insert(QStringLiteral("Label"), label());
    json.insert(QStringLiteral("State"), QString::number(state()));
    return json;
}

quint8 Storable::state()
{
    return 0;
}

bool Storable::saveToDisk()
{
    if (m_saveHolds.load() > 0)
        return true; // the holder writes the record once its hold has ended
    if (!m_deferredSave.load())
        return saveToDiskImmediate();

    std::lock_guard<Storable> guard(*this);
    if (!m_saveTimer) {
        // The timer runs in the object's thread, which has an event loop even
        // when the request comes from a pool thread.
        m_saveTimer = new QTimer;
        m_saveTimer->setInterval(1000);
        m_saveTimer->setSingleShot(false);
        if (thread() != m_saveTimer->thread())
            m_saveTimer->moveToThread(thread());
        connect(m_saveTimer, &QTimer::timeout, this, &Storable::saveToDiskImmediate);
        connect(this, &Storable::startSaveTimer, m_saveTimer, QOverload<>::of(&QTimer::start));
        connect(this, &Storable::stopSaveTimer, m_saveTimer, &QTimer::stop);
    }
    emit startSaveTimer();
    return true;
}

bool Storable::saveToDiskImmediate()
{
    if (!savesInBackground())
        return writeNow();
    // Nobody here waits for the outcome: a failure is told to the user when the writer knows it.
    const QString failure = tr("%1 \"%2\" could not be saved to %3. Check the free space and the rights "
                               "of the session folder.")
                                .arg(typeName(), label(), getAbsoluteFileName());
    const std::shared_future<bool> result = queueSave([failure](bool saved) {
        if (!saved)
            runOnApplicationThread([failure] { emit NotificationHub::instance()->error(failure); });
    });
    // Only a record that could not be made is known to have failed by now.
    return result.wait_for(std::chrono::seconds(0)) != std::future_status::ready || result.get();
}

void Storable::saveThen(QObject *context, std::function<void(bool saved)> done)
{
    if (m_saveHolds.load() > 0) {
        done(true); // the holder writes the record once its hold has ended
        return;
    }
    QCoreApplication *const application = QCoreApplication::instance();
    if (!savesInBackground() || !application || application->thread() != QThread::currentThread()) {
        done(writeNow());
        return;
    }
    const QPointer<QObject> guard(context);
    queueSave([guard, done](bool saved) {
        runOnApplicationThread([guard, done, saved] {
            if (guard)
                done(saved);
        });
    });
}

void Storable::setBackgroundSaveThread(QThread *thread)
{
    g_backgroundSaveThread.store(thread);
}

bool Storable::savesInBackground()
{
    QThread *const thread = g_backgroundSaveThread.load();
    return thread && thread == QThread::currentThread();
}

bool Storable::writeNow()
{
    // Under the object's lock no save of it can be queued meanwhile, so a record found waiting is
    // older than this one, and with none waiting this write is the newest.
    std::lock_guard<Storable> guard(*this);
    const QString path = getAbsoluteFileName();
    QByteArray waiting;
    if (StorableWriter::instance().pendingRecord(path, &waiting))
        return queueSave().get();

    // Streamed into the save file: a thread that waits anyway gains nothing from building the
    // record in memory and handing it over.
    setLocalChangeTime(changeTimeNow());
    if (m_deferredSave.load())
        emit stopSaveTimer();
    std::vector<QByteArray> madeIn;
    FileIo::makeFolders(QFile::encodeName(QFileInfo(path).absolutePath()), &madeIn);
    DurableFile file(path);
    file.syncFoldersOnCommit(madeIn);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << " Failed to open data file: " << path;
        return false;
    }
    QDataStream stream(&file);
    prepareStream(stream);
    writeToStream(stream);
    // Only a complete, cleanly written stream may replace the old file; an uncommitted save file
    // removes its temporary file when it goes.
    if (stream.status() != QDataStream::Ok) {
        file.cancelWriting();
        qDebug() << " Error writing to data file: " << path;
        return false;
    }
    if (!file.commit()) {
        qDebug() << " Error writing to data file: " << path << file.errorString();
        return false;
    }
    return true;
}

std::shared_future<bool> Storable::queueSave(std::function<void(bool saved)> then)
{
    QByteArray bytes;
    QString path;
    // The record goes into the queue under the object's lock, so the saves of one object reach
    // the writer in the order their records were made.
    std::lock_guard<Storable> guard(*this);
    if (!recordForSave(&bytes, &path)) {
        qDebug() << " Error writing to data file: " << path;
        if (then)
            then(false);
        std::promise<bool> failed;
        failed.set_value(false);
        return failed.get_future().share();
    }
    return StorableWriter::instance().enqueue(path, bytes, std::move(then));
}

bool Storable::recordForSave(QByteArray *bytes, QString *path)
{
    std::lock_guard<Storable> guard(*this);
    setLocalChangeTime(changeTimeNow());
    if (m_deferredSave.load())
        emit stopSaveTimer();
    *path = getAbsoluteFileName();
    bytes->clear();
    reserveRecord(bytes, recordBytesHint());
    QDataStream stream(bytes, QIODevice::WriteOnly);
    prepareStream(stream);
    writeToStream(stream);
    return stream.status() == QDataStream::Ok;
}

bool Storable::writeRecordFile(const QString &path, const QByteArray &bytes)
{
    std::vector<QByteArray> madeIn;
    FileIo::makeFolders(QFile::encodeName(QFileInfo(path).absolutePath()), &madeIn);
    DurableFile file(path);
    file.syncFoldersOnCommit(madeIn);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        qDebug() << " Error writing to data file: " << path << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qDebug() << " Error writing to data file: " << path << file.errorString();
        return false;
    }
    return true;
}

bool Storable::eraseFromDisk()
{
    qDebug() << "erasing " << typeName() << " from folder: " << storagePath();
    const QString path = getAbsoluteFileName();
    // A save that was only queued counts as a file to erase.
    const bool queued = StorableWriter::instance().discard(path);
    if (!QFile::remove(path) && !(queued && !QFileInfo::exists(path))) {
        qDebug() << " Failed to erase " << typeName() << " file: " << path;
        return false;
    }
    return true;
}

QString Storable::cloudSubfolder()
{
    return QString();
}

bool Storable::loadFromFile(const QString &path, bool inPlace)
{
    // Only an in-place read concerns this object's own state; a probe that
    // happens to be loaded must still read the files handed to it.
    if (inPlace && isLoaded())
        return true;

    std::lock_guard<Storable> guard(*this);
    const int mode = loadMode();
    // A save of the file that is still queued is what the file is about to hold.
    QByteArray queued;
    QFile file(path);
    QBuffer buffer(&queued);
    QIODevice *device = &file;
    if (StorableWriter::instance().pendingRecord(path, &queued))
        device = &buffer;
    if (!device->open(QIODevice::ReadOnly)) {
        qDebug() << " Failed to open data file: " << path;
        return false;
    }
    QDataStream stream(device);
    prepareStream(stream);
    Storable *out = nullptr;
    bool ok = false;
    try {
        ok = readFromStream(stream, inPlace, out);
    } catch (const std::bad_alloc &) {
        // A file no reader could hold is refused like a damaged one: the
        // rest of the data stays usable.
        qWarning() << " Data file needs more memory than there is, refused: " << path;
    }
    device->close();
    if (!ok) {
        qDebug() << " Failed to load data file: " << path;
        return false;
    }
    if (out) {
        markLoaded(out, mode);
        announceLoaded(out);
    }
    return true;
}

void Storable::announceLoaded(Storable *) {}

QDateTime Storable::getLocalChangeTime() const
{
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    return m_localChangeTime;
}

void Storable::setLocalChangeTime(const QDateTime &time)
{
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    m_localChangeTime = time;
}

QVariantMap Storable::getAttributes() const
{
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    return m_attributes;
}

void Storable::setAttribute(QString Key, QVariant Value)
{
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    m_attributes.insert(Key, Value);
}

QVariant Storable::getAttribute(QString Key, QVariant DefaultValue)
{
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    return m_attributes.value(Key, DefaultValue);
}

void Storable::lock()
{
    const bool tracklist = typeName() == QLatin1String("Tracklist");
    if (m_lock.try_lock()) {
        if (tracklist && lcData().isDebugEnabled())
            qCDebug(lcData) << "lock " << typeName() << " : " << label() << " successful";
        return;
    }
    if (tracklist && lcData().isDebugEnabled())
        qCDebug(lcData) << "lock " << typeName() << " : " << label() << " waiting";
    m_lock.lock();
    if (lcData().isDebugEnabled())
        qCDebug(lcData) << "lock " << typeName() << " : " << label() << " successful";
}

void Storable::unlock()
{
    m_lock.unlock();
}

void Storable::startScan(bool deleteWhenFinished)
{
    m_homeThread.store(QThread::currentThread());
    if (deleteWhenFinished)
        connect(this, &Storable::scanFinished, this, &QObject::deleteLater, Qt::UniqueConnection);
    QThreadPool::globalInstance()->start([this] { scanFolder(); });
}

void Storable::scanFolder()
{
    const QString folder = storagePath();
    const QString suffix = extension();
    qDebug() << " Scanning for " << typeName() << " in folder: " << folder;
    // Files whose first save is still queued are not there yet.
    StorableWriter::instance().settle(folder);
    // Oldest first: the time order (newest first, ties by name) reversed.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        if (info.suffix() == suffix)
            loadFromFile(info.absoluteFilePath(), false);
    }
    emit scanFinished();
}

void Storable::moveToHomeThread(QObject *object)
{
    QThread *home = m_homeThread.load();
    if (object && home && object->thread() != home)
        object->moveToThread(home);
}

bool Storable::loadFromPath(const QString &path)
{
    const bool ok = loadFromFile(path, true);
    moveToHomeThread(this);
    return ok;
}

QString Storable::getAbsoluteFileName()
{
    return storagePath() + QLatin1Char('/') + generateFileName() + QLatin1Char('.') + extension();
}

static QPair<QString, QString> cloudSyncFiles(const QString &folder, Storable *object)
{
    const QString base = folder + object->cloudSubfolder() + idToHexString(object->getId());
    return qMakePair(base + QStringLiteral(".json"), base + QStringLiteral(".zip"));
}

QPair<QString, QString> Storable::getCloudSyncInFiles()
{
    return cloudSyncFiles(KorvanHelper::instance()->getCloudSyncInDir(), this);
}

QPair<QString, QString> Storable::getCloudSyncOutFiles()
{
    return cloudSyncFiles(KorvanHelper::instance()->getCloudSyncOutDir(), this);
}

bool Storable::stageForCloudSync(GrowingFile *tap)
{
    return stage(cloudStaging(), tap);
}

Storable::CloudStaging Storable::cloudStaging()
{
    CloudStaging staging;
    staging.out = getCloudSyncOutFiles();
    const QString base =
        Helper::instance()->getBasePath() + cloudSubfolder() + QLatin1Char('/') + generateFileName();
    staging.sourceDir = QDir::cleanPath(base);
    staging.sourceFile = QDir::cleanPath(base + QLatin1Char('.') + extension());
    staging.name = generateFileName();
    staging.meta = toJson();
    return staging;
}

bool Storable::stage(const CloudStaging &staging, GrowingFile *tap)
{
    const QPair<QString, QString> &out = staging.out;
    const QString &sourceDir = staging.sourceDir;
    const QString &sourceFile = staging.sourceFile;
    qCDebug(lcData) << " Staging for cloudsync, sourceDir = " << sourceDir << " source file = " << sourceFile;

    // What is packed is what the object holds now: saves still queued land first.
    StorableWriter::instance().settle(sourceDir);
    StorableWriter::instance().settle(sourceFile);
    // Every staging starts a fresh archive, so entries of an earlier staging
    // never linger beside the current ones.
    QFile::remove(out.second);
    if (!compressObject(out.second, sourceDir, staging.name, sourceFile, tap)) {
        qCWarning(lcData) << "Couldn't stage archive: " << out.second;
        QFile::remove(out.second);
        return false;
    }

    Helper::instance()->AssureDirectoryExists(QFileInfo(out.first).absolutePath());
    // A staged copy lives only until it is sent, and every run stages afresh: it is written
    // without being synced to disk, which would also wait for every other file's pending writes.
    QFile meta(out.first);
    if (!meta.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "Couldn't open save file: " << out.first;
        return false;
    }
    const QByteArray json = QJsonDocument(staging.meta).toJson(QJsonDocument::Indented);
    if (meta.write(json) != json.size() || !meta.flush()) {
        qWarning() << "Couldn't open save file: " << out.first;
        meta.close();
        QFile::remove(out.first);
        return false;
    }
    return true;
}

void Storable::markLoaded(Storable *target, int mode)
{
    if (mode == HeaderOnly) {
        target->m_headerLoaded.store(true);
    } else if (mode == FullData) {
        target->m_headerLoaded.store(true);
        target->m_dataLoaded.store(true);
    }
}

// ---- stream helpers ----

void Storable::prepareStream(QDataStream &stream)
{
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

qint64 Storable::bytesLeft(const QDataStream &stream)
{
    QIODevice *device = stream.device();
    return device ? qMax<qint64>(device->bytesAvailable(), 0) : 0;
}

bool Storable::fail(QDataStream &stream)
{
    // setStatus keeps an earlier error.
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

void Storable::writeFormatVersion(QDataStream &stream)
{
    stream << qint64(dataStreamVersion());
}

bool Storable::readFormatVersion(QDataStream &stream, qint64 &version)
{
    version = 0;
    stream >> version;
    if (!streamOk(stream))
        return false;
    // A newer layout cannot be read field by field by this program.
    if (version <= 0 || version > dataStreamVersion())
        return fail(stream);
    return true;
}

bool Storable::checkCount(QDataStream &stream, qint64 count, qint64 minBytesPerItem, qint64 cap)
{
    if (!streamOk(stream))
        return false;
    if (count < 0 || count > cap)
        return fail(stream);
    const qint64 perItem = qMax<qint64>(minBytesPerItem, 1);
    if (count > bytesLeft(stream) / perItem)
        return fail(stream);
    return true;
}

bool Storable::readStringList(QDataStream &stream, QStringList &list, qint64 cap)
{
    return readItemList(stream, list, cap);
}

bool Storable::readVariant(QDataStream &stream, QVariant &value)
{
    return readVariantDepth(stream, value, 0);
}

bool Storable::readVariantMap(QDataStream &stream, QVariantMap &map, qint64 cap)
{
    return readVariantMapDepth(stream, map, cap, 0);
}

bool Storable::readVariantMapDepth(QDataStream &stream, QVariantMap &map, qint64 cap, int depth)
{
    map.clear();
    quint32 count = 0;
    if (!readCount(stream, count, kMinStringBytes + kMinVariantBytes, cap))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant item;
        stream >> key;
        if (!streamOk(stream) || !readVariantDepth(stream, item, depth + 1)) {
            map.clear();
            return false;
        }
        map.insert(key, item);
    }
    return true;
}

bool Storable::readVariantDepth(QDataStream &stream, QVariant &value, int depth)
{
    value = QVariant();
    if (depth > kMaxVariantDepth)
        return fail(stream);
    quint32 type = 0;
    qint8 isNull = 0;
    if (!readFields(stream, type, isNull))
        return false;

    switch (type) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readVariantMapDepth(stream, map, kDefaultCap, depth))
            return false;
        value = map;
        return true;
    }
    case QMetaType::QVariantHash: {
        // Stored like a map (count, then key and value pairs); only the container differs.
        QVariantMap map;
        if (!readVariantMapDepth(stream, map, kDefaultCap, depth))
            return false;
        QVariantHash hash;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            hash.insert(it.key(), it.value());
        value = hash;
        return true;
    }
    case QMetaType::QVariantList: {
        quint32 count = 0;
        if (!readCount(stream, count, kMinVariantBytes, kDefaultCap))
            return false;
        QVariantList list;
        list.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!readVariantDepth(stream, item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    case QMetaType::QStringList: {
        QStringList list;
        if (!readItemList(stream, list, kDefaultCap))
            return false;
        value = list;
        return true;
    }
    case QMetaType::QByteArrayList: {
        QByteArrayList list;
        if (!readItemList(stream, list, kDefaultCap))
            return false;
        value = QVariant::fromValue(list);
        return true;
    }
    default:
        break;
    }

    // User types and everything not listed are refused: their readers are not
    // known to bound their allocations.
    if (!isPlainVariantType(int(type)))
        return fail(stream);
    QVariant plain(int(type), nullptr);
    if (!QMetaType::load(stream, int(type), plain.data()) || !streamOk(stream))
        return fail(stream);
    value = plain;
    return true;
}

void Storable::writeAttributes(QDataStream &stream) const
{
    stream << getAttributes();
}

bool Storable::readAttributes(QDataStream &stream)
{
    QVariantMap map;
    if (!readVariantMap(stream, map))
        return false;
    std::lock_guard<std::mutex> guard(m_fieldsMutex);
    m_attributes = map;
    return true;
}
