#pragma once

#include "filestamp.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <mutex>

class SettingsWriter;

// Process-wide access to the settings store and the session folders.
// Every settings read and write of the application goes through here.
// Values can be stored scrambled (SettingsCipher); key 0 selects the
// installation's default key (see defaultSettingsKey). Writes return at once
// and reach the file shortly after (SettingsWriter); every read, on any thread,
// sees them from the moment the write returns.
class Helper : public QObject
{
    Q_OBJECT
public:
    static Helper *instance();

    void setSettingsNames(const QString &organisation, const QString &application);
    QString organisationName() const { return m_organisation; }
    QString applicationName() const { return m_application; }
    // Path of the INI file behind this object's settings.
    QString settingsFilePath() const;

    Q_INVOKABLE bool AssureDirectoryExists(const QString &Path);

    Q_INVOKABLE QVariant getSetting(const QString &name) const { return getSetting(name, false, 0); }
    Q_INVOKABLE QVariant getSetting(const QString &name, bool encrypted) const
    {
        return getSetting(name, encrypted, 0);
    }
    Q_INVOKABLE QVariant getSetting(const QString &name, bool encrypted, quint64 key) const;
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value)
    {
        setSetting(name, Value, false, 0);
    }
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value, bool encrypted)
    {
        setSetting(name, Value, encrypted, 0);
    }
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value, bool encrypted, quint64 key);
    // Sets several plain (not scrambled) settings with one rewrite of the file, leaving out those
    // that already hold their value; nothing is written when none changes.
    Q_INVOKABLE void setSettings(const QVariantMap &values);
    // Writes only when the key is absent (case-sensitive test).
    void setDefaultSetting(const QString &name, const QVariant &value, bool encrypted = false,
                           quint64 key = 0);

    // One write of a batch (scrambled ones with the default key). A default
    // is written only when its key is absent, also from the writes before it.
    struct SettingWrite
    {
        QString name;
        QVariant value;
        bool encrypted = false;
        bool onlyIfAbsent = false;
    };
    // Applies the writes in order; they reach the file together, so it is
    // rewritten (and synced) once however many keys change.
    void writeSettings(const QVector<SettingWrite> &writes);
    // Waits until every settings write made so far is in its file: at the end of
    // the program, and before another process reads the file.
    static void flushSettings();

    Q_INVOKABLE QStringList getSessionSetting() const;
    // Local folder of the selected session with a trailing "/". A session
    // entry that names no local folder falls back to the default storage
    // folder (with a warning), so data never lands in "/" or the working folder.
    Q_INVOKABLE QString getBasePath() const;
    Q_INVOKABLE QString getSessionName() const;
    Q_INVOKABLE QStringList getIpAddresses() const;
    Q_INVOKABLE QStringList getMACAddresses() const;
    Q_INVOKABLE QStringList getInterfacesAndAddresses() const;
    // Glyph text of an icon name; "panda" for names the table does not hold.
    Q_INVOKABLE QString icon(const QString &name);

    // Kept for callers that record device errors; it writes nothing.
    static void appendLineToFile(const QString &fileName, const QString &line);

    // The key used when a caller passes key 0: KORVAN_SETTINGS_KEY from the
    // environment (decimal, or hexadecimal with "0x") when set, else the built-in one.
    static quint64 defaultSettingsKey();
    // Documents folder + "/Korvan" + code name + "/Storage" (no trailing "/").
    static QString defaultStorageFolder(const QString &appCodeName);

protected:
    explicit Helper(QObject *parent = nullptr);

private:
    static QVariant storedForm(const QVariant &value, bool encrypted, quint64 key);
    std::shared_ptr<SettingsWriter> writer() const;
    // The stored value as the library reads it: a write still on its way to the file, else the
    // read cache while the file is unchanged.
    QVariant storedValue(const QString &name) const;
    void refreshReadCache(const SettingsWriter &writer) const;
    // Keys in the file (and its fallbacks), as the library lists them.
    QSet<QString> storedKeys() const;
    // Queues the writes in order, scrambled ones with key (0: the default key).
    void enqueueWrites(const QVector<SettingWrite> &writes, quint64 key);

    // Reads come from QML bindings and delegates many times a second; building a settings object
    // for each stats the file and converts its time, and waits while the writer rewrites the
    // file. Values read are kept until the file changes (its identity, size or times); after
    // each rewrite the cache holds every value the writer read back (complete: a key it lacks
    // is absent).
    FileStamp settingsFileStamp() const;
    mutable std::mutex m_readCacheMutex; // a standard one, which the thread checker sees
    mutable QString m_settingsPath;
    mutable FileStamp m_cachedStamp;
    mutable quint64 m_cachedGeneration = 0;
    mutable QHash<QString, QVariant> m_readCache;
    mutable bool m_readCacheComplete = false;
    mutable std::shared_ptr<SettingsWriter> m_writer;

    QString m_organisation;
    QString m_application;
    QMutex m_iconMutex;
    QMap<QString, QString> m_iconNames;
};
