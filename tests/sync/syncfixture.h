#pragma once

#include "../data/filefixture.h"
#include "cloudsyncstore.h"
#include "helper.h"
#include "storable.h"
#include "utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

// A stored object of one sync category, kept where the category's objects
// live (session + "Kits/", "Devices/" or "Data/"); a "Data" object may also
// have a data folder of its own, as a measurement has.
// Layout: version, id, label, state, change time, payload.
class SyncRecord : public Storable
{
public:
    SyncRecord(const QString &category, quint64 id) : m_category(category) { setId(id); }

    QString label() override { return m_label; }
    QString generateFileName() override { return idToHexString(getId()); }
    QString storagePath() override { return Helper::instance()->getBasePath() + m_category; }
    QString typeName() override { return QStringLiteral("SyncRecord"); }
    QString extension() override
    {
        return m_category == QLatin1String("Data") ? QStringLiteral("kqm") : QStringLiteral("rec");
    }
    quint8 state() override { return m_state; }
    QString cloudSubfolder() override { return m_category + QLatin1Char('/'); }
    QString dataFolder() { return storagePath() + QLatin1Char('/') + generateFileName(); }

    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override
    {
        if (!inPlace)
            return false;
        qint64 version = 0;
        quint64 id = 0;
        QDateTime changed;
        if (!readFormatVersion(stream, version) ||
            !readFields(stream, id, m_label, m_state, changed, payload))
            return false;
        setId(id);
        setLocalChangeTime(changed);
        out = this;
        return true;
    }
    void writeToStream(QDataStream &stream) override
    {
        // Tests set the change time, so "later" does not depend on the clock's seconds.
        if (forcedTime.isValid())
            setLocalChangeTime(forcedTime);
        writeFormatVersion(stream);
        stream << quint64(getId()) << m_label << m_state << getLocalChangeTime() << payload;
    }

    void setLabel(const QString &label) { m_label = label; }
    void setState(quint8 state) { m_state = state; }

    QByteArray payload;
    QDateTime forcedTime;

private:
    QString m_category;
    QString m_label;
    quint8 m_state = 0;
};

// The local objects of the current session, read from its folders the way
// the application's models read them.
class RecordStore : public CloudSyncStore
{
public:
    static QString folderOf(int category)
    {
        return category == Devices ? QStringLiteral("Devices")
               : category == Kits  ? QStringLiteral("Kits")
                                   : QStringLiteral("Data");
    }

    SyncRecord *add(int category, quint64 id, const QString &label, const QByteArray &payload,
                    qint64 changeTime, quint8 state = 0)
    {
        auto *record = new SyncRecord(folderOf(category), id);
        record->setLabel(label);
        record->setState(state);
        record->payload = payload;
        record->forcedTime = QDateTime::fromSecsSinceEpoch(changeTime);
        record->saveToDiskImmediate();
        QMutexLocker locker(&m_mutex);
        m_records[category].emplace_back(record);
        return record;
    }

    QList<Storable *> localObjects(int category) override
    {
        QMutexLocker locker(&m_mutex);
        QList<Storable *> list;
        for (const auto &record : m_records[category])
            list << record.get();
        return list;
    }

    void reloadCategory(int category) override
    {
        QMutexLocker locker(&m_mutex);
        auto &records = m_records[category];
        // Records still listed may be referenced by items of a finished run; keep them alive.
        for (auto &record : records)
            m_retired.push_back(std::move(record));
        records.clear();
        const QString folder = Helper::instance()->getBasePath() + folderOf(category);
        const QString suffix = category == Data ? QStringLiteral("kqm") : QStringLiteral("rec");
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
            if (info.suffix() != suffix)
                continue;
            auto record = std::make_unique<SyncRecord>(folderOf(category), 0);
            if (record->loadFromPath(info.absoluteFilePath()))
                records.push_back(std::move(record));
        }
        ++reloads;
    }

    void reloadAll()
    {
        for (int category : {Devices, Kits, Data})
            reloadCategory(category);
    }

    // Gives the session's first kit new content, saved at time (seconds since the epoch).
    bool editKit(const QByteArray &payload, qint64 time)
    {
        const QList<Storable *> kits = localObjects(Kits);
        if (kits.isEmpty())
            return false;
        auto *kit = static_cast<SyncRecord *>(kits.first());
        kit->payload = payload;
        kit->forcedTime = QDateTime::fromSecsSinceEpoch(time);
        return kit->saveToDiskImmediate();
    }

    int reloads = 0;

private:
    QMutex m_mutex;
    std::map<int, std::vector<std::unique_ptr<SyncRecord>>> m_records;
    std::vector<std::unique_ptr<SyncRecord>> m_retired;
};

// Points the settings at a session folder root + "/" + name (created).
inline QString selectSession(const QString &root, const QString &name)
{
    const QString folder = root + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    Helper::instance()->setSetting(QStringLiteral("sessions"),
                                   QStringList{QUrl::fromLocalFile(folder).toString()});
    Helper::instance()->setSetting(QStringLiteral("selectedSession"), 0);
    return folder + QLatin1Char('/');
}

// Every file below folder (relative path -> content).
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), fileBytes(path));
    }
    return files;
}
