/*
 * Gives the program its settings, kept in an INI file, along with the session folder, network
 * addresses and icon names. A read asks the writer's pending values first, then the read cache,
 * then the file; a write is converted to its stored form and queued on the shared SettingsWriter.
 * One mutex guards the cache, its stamp and generation, the file path and the writer pointer.
 * Changing the settings names drops all of these, and the next access builds them again.
 */
#include "helper.h"

#include "icontable.h"
#include "korvanhelper.h"
#include "settingscipher.h"
#include "settingswriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

namespace {

// Used for scrambled settings when KORVAN_SETTINGS_KEY is not set.
constexpr quint64 kBuiltInSettingsKey = Q_UINT64_C(0x6b3e91d24c07a58f);

// Accepts decimal or 0x-prefixed hexadecimal with surrounding blanks, so "31" and " 0x1F " give
// the same key. On failure *key keeps its old value.
bool parseKey(const QByteArray &text, quint64 *key)
{
    const QByteArray trimmed = text.trimmed();
    bool ok = false;
    quint64 value = 0;
    if (trimmed.startsWith("0x") || trimmed.startsWith("0X"))
        value = trimmed.mid(2).toULongLong(&ok, 16);
    else
        value = trimmed.toULongLong(&ok, 10);
    if (ok)
        *key = value;
    return ok;
}

// True when the file already holds what writing value would put there. The library keeps the
// type a value was written with until it reads the file again, and writes these plain types as
// their text, so a flag read back may be a bool or a string of the same text.
bool storesAs(const QVariant &stored, const QVariant &value)
{
    // Only these types are compared by text: a stored "true" equals the bool true, but "1" does
    // not. An absent (invalid) value, a list or a double never matches, so it is always written.
    auto plain = [](const QVariant &v) {
        switch (v.userType()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    };
    return plain(stored) && plain(value) && stored.toString() == value.toString();
}

} // namespace

Helper::Helper(QObject *parent) : QObject(parent) {}

// Built on the first call and owned by this function; callers must not delete it.
Helper *Helper::instance()
{
    static Helper helper;
    return &helper;
}

void Helper::setSettingsNames(const QString &organisation, const QString &application)
{
    m_organisation = organisation;
    m_application = application;
    std::lock_guard<std::mutex> locker(m_readCacheMutex);
    // An empty path is the sign for writer() and settingsFileStamp() to work it out again from the
    // new names.
    m_settingsPath.clear();
    m_readCache.clear();
    m_readCacheComplete = false;
    m_cachedStamp = FileStamp();
    m_cachedGeneration = 0;
    // Only this reference is dropped; a call that already holds the shared pointer can finish with
    // the old writer.
    m_writer.reset();
}

QString Helper::settingsFilePath() const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    return settings.fileName();
}

// Creates missing parent folders too, and also succeeds when the folder already exists.
bool Helper::AssureDirectoryExists(const QString &Path)
{
    return QDir().mkpath(Path);
}

quint64 Helper::defaultSettingsKey()
{
    if (!qEnvironmentVariableIsSet("KORVAN_SETTINGS_KEY"))
        return kBuiltInSettingsKey;
    quint64 key = 0;
    // Zero is refused like unreadable text, because callers pass key 0 to mean this default.
    if (parseKey(qgetenv("KORVAN_SETTINGS_KEY"), &key) && key != 0)
        return key;
    static std::atomic_bool warned{false};
    // The exchange lets exactly one thread see false, so the warning appears once per process.
    if (!warned.exchange(true))
        qWarning() << "KORVAN_SETTINGS_KEY is not a 64-bit number; using the built-in settings key.";
    return kBuiltInSettingsKey;
}

// Called with the read cache's lock held.
FileStamp Helper::settingsFileStamp() const
{
    if (m_settingsPath.isEmpty())
        m_settingsPath = settingsFilePath();
    return FileStamp::of(m_settingsPath);
}

// Takes the read cache's lock itself, and that mutex is not recursive: callers must fetch the
// writer before they lock. The shared pointer keeps the writer alive for them if setSettingsNames
// resets it meanwhile.
std::shared_ptr<SettingsWriter> Helper::writer() const
{
    std::lock_guard<std::mutex> locker(m_readCacheMutex);
    if (!m_writer) {
        if (m_settingsPath.isEmpty())
            m_settingsPath = settingsFilePath();
        // Copied so that the reader below captures the names by value and stays tied to this file,
        // whatever the helper's names become later.
        const QString organisation = m_organisation;
        const QString application = m_application;
        m_writer = SettingsWriter::forFile(m_settingsPath, [organisation, application] {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, organisation, application);
            SettingsWriter::Values values;
            const QStringList keys = settings.allKeys();
            for (const QString &key : keys)
                values.insert(key, settings.value(key));
            return values;
        });
    }
    return m_writer;
}

// Called with the read cache's lock held, after the pending values were asked: a write that
// left them is in the file and counted.
void Helper::refreshReadCache(const SettingsWriter &writer) const
{
    // The generation is read before the stamp: a rewrite counted between the two leaves the older
    // number cached, so the next call refreshes again.
    const quint64 generation = writer.generation();
    const FileStamp stamp = settingsFileStamp();
    if (generation != m_cachedGeneration) {
        // The writer rewrote the file and read it back: take its values rather than open the file
        // here, which would wait for any rewrite under way. Not when the file changed since.
        const std::shared_ptr<const SettingsWriter::Snapshot> snapshot = writer.snapshot();
        // A complete cache holds every key of the file, so a name missing from it is known to be
        // absent. Without a snapshot matching the stamp, the cache starts empty and storedValue
        // fills it key by key.
        m_readCacheComplete = snapshot && snapshot->stamp == stamp;
        m_readCache = m_readCacheComplete ? snapshot->values : SettingsWriter::Values();
        m_cachedGeneration = generation;
        m_cachedStamp = stamp;
    } else if (stamp != m_cachedStamp) {
        // Another program changed the file.
        m_readCache.clear();
        // Must fall together with the values: an empty cache still marked complete would report
        // every key as absent.
        m_readCacheComplete = false;
        m_cachedStamp = stamp;
    }
}

QVariant Helper::storedValue(const QString &name) const
{
    // Fetched before the lock below, which writer() takes as well.
    const std::shared_ptr<SettingsWriter> pending = writer();
    std::lock_guard<std::mutex> locker(m_readCacheMutex);
    QVariant value;
    // A queued value wins over the file, so a caller reads back what it has just set.
    if (pending->pendingValue(name, &value))
        return value;
    refreshReadCache(*pending);
    const auto found = m_readCache.constFind(name);
    if (found != m_readCache.cend())
        return found.value();
    if (m_readCacheComplete)
        return QVariant();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    value = settings.value(name);
    // An absent key is cached too, as an invalid value, so asking for it again does not open the
    // file.
    m_readCache.insert(name, value);
    return value;
}

QSet<QString> Helper::storedKeys() const
{
    const std::shared_ptr<SettingsWriter> pending = writer();
    {
        std::lock_guard<std::mutex> locker(m_readCacheMutex);
        refreshReadCache(*pending);
        // Only a complete cache can serve as the key list; a partial one lacks keys nobody asked
        // for and may hold names that are absent from the file.
        if (m_readCacheComplete) {
            QSet<QString> keys;
            for (auto it = m_readCache.cbegin(); it != m_readCache.cend(); ++it)
                keys.insert(it.key());
            return keys;
        }
    }
    // Opened after the lock is released, so other readers need not wait for the file. Values still
    // pending are not included.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    const QStringList keys = settings.allKeys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

QVariant Helper::getSetting(const QString &name, bool encrypted, quint64 key) const
{
    const QVariant stored = storedValue(name);
    if (!encrypted)
        return stored;
    // Key 0 selects the default key, here and in storedForm; a value must be read with the key it
    // was written with.
    SettingsCipher cipher(key != 0 ? key : defaultSettingsKey());
    // Text, not bytes: QML writes what it read back as a string.
    return QVariant(QString::fromUtf8(cipher.decrypt(stored.toByteArray())));
}

QVariant Helper::storedForm(const QVariant &value, bool encrypted, quint64 key)
{
    if (!encrypted)
        return value;
    SettingsCipher cipher(key != 0 ? key : defaultSettingsKey());
    // Strings are encrypted as UTF-8, which getSetting decodes again after decrypting.
    const QByteArray plain =
        value.userType() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
    return cipher.encrypt(plain);
}

void Helper::setSetting(const QString &name, const QVariant &Value, bool encrypted, quint64 key)
{
    // Every write rewrites and syncs the whole file; dialogs store all their choices on OK, most
    // of them unchanged, so those are left out.
    if (!encrypted && storesAs(storedValue(name), Value))
        return;
    const std::shared_ptr<SettingsWriter> target = writer();
    // The last field is onlyIfAbsent: false makes this write replace whatever is stored.
    target->enqueue({{name, storedForm(Value, encrypted, key), false}});
}

// Gathers the changed values into one batch, so a dialog's choices are queued together; when
// nothing changed, nothing is queued.
void Helper::setSettings(const QVariantMap &values)
{
    QVector<SettingWrite> writes;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (storesAs(storedValue(it.key()), it.value()))
            continue;
        SettingWrite write;
        write.name = it.key();
        write.value = it.value();
        writes.append(write);
    }
    if (!writes.isEmpty())
        writeSettings(writes);
}

void Helper::setDefaultSetting(const QString &name, const QVariant &value, bool encrypted, quint64 key)
{
    SettingWrite write;
    write.name = name;
    write.value = value;
    write.encrypted = encrypted;
    write.onlyIfAbsent = true;
    enqueueWrites({write}, key);
}

void Helper::writeSettings(const QVector<SettingWrite> &writes)
{
    enqueueWrites(writes, 0);
}

// The key applies to every encrypted entry of the batch, with 0 for the default key. Entries keep
// their order, and a default is dropped if its name is already taken.
void Helper::enqueueWrites(const QVector<SettingWrite> &writes, quint64 key)
{
    const std::shared_ptr<SettingsWriter> target = writer();
    // Defaults whose key is stored or on its way are left out here already, so reads never see
    // a default that the file would refuse; the writer tests the file once more.
    QSet<QString> stored;
    // The key list is fetched at most once per batch, and only when a default gets past the
    // pending test.
    bool storedRead = false;
    QSet<QString> written;
    QVector<SettingsWriter::Write> queued;
    queued.reserve(writes.size());
    for (const SettingWrite &write : writes) {
        if (write.onlyIfAbsent) {
            QVariant pending;
            // The written set covers this batch itself, whose entries are not queued yet: after a
            // write of "a", a default for "a" is dropped, and of two defaults the first wins.
            if (written.contains(write.name) || target->pendingValue(write.name, &pending))
                continue;
            if (!storedRead) {
                stored = storedKeys();
                storedRead = true;
            }
            if (stored.contains(write.name))
                continue;
        }
        queued.append({write.name, storedForm(write.value, write.encrypted, key), write.onlyIfAbsent});
        written.insert(write.name);
    }
    target->enqueue(queued);
}

void Helper::flushSettings()
{
    SettingsWriter::flushAll();
}

QStringList Helper::getSessionSetting() const
{
    const QStringList sessions = getSetting(QStringLiteral("sessions")).toStringList();
    // An empty stored text converts to a list with one empty entry, which means no sessions.
    if (sessions.size() == 1 && sessions.first().isEmpty())
        return {};
    return sessions;
}

// For "VELOR" this is KorvanVELOR/Storage below the documents folder, without a trailing slash;
// getBasePath adds it.
QString Helper::defaultStorageFolder(const QString &appCodeName)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Korvan") +
           appCodeName + QStringLiteral("/Storage");
}

// The result always ends in a slash, which getSessionName relies on and callers can append to
// directly.
QString Helper::getBasePath() const
{
    const QStringList sessions = Helper::instance()->getSessionSetting();
    // An absent or non-numeric setting converts to 0 and so picks the first session.
    const int index = Helper::instance()->getSetting(QStringLiteral("selectedSession")).toInt();
    if (index >= 0 && index < sessions.size() && !sessions.at(index).isEmpty()) {
        QString local = QUrl(sessions.at(index)).toLocalFile();
        if (!local.isEmpty()) {
            if (!local.endsWith(QLatin1Char('/')))
                local += QLatin1Char('/');
            return local;
        }
    }

    const QString fallback =
        defaultStorageFolder(KorvanHelper::instance()->getAppCodeName()) + QLatin1Char('/');
    // Warn once per configuration, not on every path that is built from it.
    static QMutex warnMutex;
    // Remembers only the last configuration warned about, so switching from one bad choice to
    // another and back warns again.
    static QString warnedFor;
    const QString configuration =
        sessions.join(QLatin1Char('\n')) + QLatin1Char('#') + QString::number(index);
    {
        // The lock ends before the warning is logged, so a message handler that asks for the base
        // path cannot block on it.
        QMutexLocker lock(&warnMutex);
        if (warnedFor == configuration)
            return fallback;
        warnedFor = configuration;
    }
    qWarning() << "The selected session is not a local folder; using the default storage folder" << fallback;
    return fallback;
}

QString Helper::getSessionName() const
{
    QString base = getBasePath();
    if (base.isEmpty())
        return QStringLiteral(".");
    // Removes the trailing slash so the last folder is the name: "/data/run1/" gives "run1".
    base.chop(1);
    return QDir(base).dirName();
}

QStringList Helper::getIpAddresses() const
{
    QStringList result;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        // Keeps IPv4 addresses only, without 127.0.0.1.
        if (address.protocol() == QAbstractSocket::IPv4Protocol &&
            address != QHostAddress(QHostAddress::LocalHost))
            result << address.toString();
    }
    return result;
}

QStringList Helper::getMACAddresses() const
{
    QStringList result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!(iface.flags() & QNetworkInterface::IsLoopBack))
            result << iface.hardwareAddress();
    }
    return result;
}

QStringList Helper::getInterfacesAndAddresses() const
{
    const QStringList ips = getIpAddresses();
    QStringList result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QString ip = entry.ip().toString();
            for (const QString &candidate : ips) {
                // Matching against getIpAddresses() applies its filter here, so IPv6 entries drop
                // out. An interface with two IPv4 addresses gives two lines, each hardware
                // address, tab, IP.
                if (candidate == ip)
                    result << iface.hardwareAddress() + QLatin1Char('\t') + ip;
            }
        }
    }
    return result;
}

QString Helper::icon(const QString &name)
{
    QMutexLocker lock(&m_iconMutex);
    // The table is loaded on first use, under the lock so that two threads cannot fill it at once;
    // unknown names get "panda".
    if (m_iconNames.isEmpty())
        m_iconNames = iconNameTable();
    return m_iconNames.value(name, QStringLiteral("panda"));
}

void Helper::appendLineToFile(const QString &fileName, const QString &line)
{
    Q_UNUSED(fileName)
    Q_UNUSED(line)
}
