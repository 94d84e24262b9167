/*
 * Holds the list in memory and mirrors it to one JSON file. Adding and removing each rewrite the
 * whole file from memory, so load has to run before the first of them if the stored entries are to
 * survive. Loading replaces the list in memory and applies the limits to what it reads.
 */
#include "beaconwhitelist.h"

#include "helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString AddressKey = QStringLiteral("MacAddress");
}

BeaconWhiteList::BeaconWhiteList(QObject *parent) : QObject(parent) {}

QString BeaconWhiteList::filePath()
{
    return Helper::instance()->getBasePath() + QStringLiteral("BeaconWhiteList.json");
}

bool BeaconWhiteList::save()
{
    QJsonArray array;
    for (const QString &entry : qAsConst(m_entries))
        array.append(QJsonObject{{AddressKey, entry}});
    const QString path = filePath();
    // QSaveFile creates no folders, so the path has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The bytes go to a temporary file that takes the list's place on commit, so a failed write
    // leaves the earlier list intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Failed to open " << path << " for writing.";
        return false;
    }
    const QByteArray bytes = QJsonDocument(array).toJson();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << "Failed to write " << path << ".";
        file.cancelWriting();
        return false;
    }
    return true;
}

bool BeaconWhiteList::load()
{
    m_entries.clear();
    const QString path = filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open " << path << " for reading.";
        return false;
    }
    if (file.size() > MaxFileSize) {
        qWarning() << "Beacon white list " << path << " is too large, not read.";
        return false;
    }
    // The read has the same cap as the size check, so memory use stays bounded even if the file
    // grows in between.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileSize));
    if (!document.isArray())
        return false;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        if (m_entries.size() >= MaxEntries)
            break;
        // An element that is not an object, or lacks the key, keeps its place empty.
        m_entries.append(value.toObject().value(AddressKey).toString().left(MaxEntryLength));
    }
    return true;
}

void BeaconWhiteList::addEntry(QString EntryToAdd)
{
    if (!m_entries.contains(EntryToAdd) && m_entries.size() < MaxEntries &&
        EntryToAdd.size() <= MaxEntryLength)
        m_entries.append(EntryToAdd);
    save();
}

void BeaconWhiteList::removeEntry(QString EntryToRemove)
{
    // Takes out the first equal entry; an entry that is not listed changes nothing.
    m_entries.removeOne(EntryToRemove);
    save();
}
