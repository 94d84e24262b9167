#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The addresses of the beacon tags the user let through, kept as a JSON
// array of {"MacAddress": address} objects in one file of the session.
class BeaconWhiteList : public QObject
{
    Q_OBJECT
public:
    // Entries beyond these are not kept: a white list names a few tags.
    static constexpr int MaxEntries = 1024;
    static constexpr int MaxEntryLength = 64;
    static constexpr qint64 MaxFileSize = 256 * 1024;

    explicit BeaconWhiteList(QObject *parent = nullptr);

    // The one file of the list: "BeaconWhiteList.json" in the session folder.
    static QString filePath();
    QStringList entries() const { return m_entries; }

public slots:
    // False when the file could not be written whole.
    bool save();
    // False when the file could not be read or is not a list; the list is then empty.
    bool load();
    void addEntry(QString EntryToAdd);
    void removeEntry(QString EntryToRemove);

private:
    QStringList m_entries;
};
