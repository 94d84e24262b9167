#pragma once

#include <QMap>
#include <QSharedMemory>
#include <QVariant>

// The records the application and the updater program exchange through two
// named shared-memory segments: a QMap<quint16, QVariant> in QDataStream's
// default form, its values bools and strings. "HostToUpdater" is written by the application, "UpdaterToHost"
// by the updater program.
class UpdaterHandover
{
public:
    using Record = QMap<quint16, QVariant>;

    static inline const QString HostToUpdaterKey = QStringLiteral("HostToUpdater");
    static inline const QString UpdaterToHostKey = QStringLiteral("UpdaterToHost");
    enum Keys : quint16
    {
        UnpackedFolder = 0,
        BinFolder = 1,
        UpdaterConnected = 2,
        HostMayQuit = 3,
        Valid = 4,
        ApplicationPath = 5
    };
    // Records are small; a segment claiming more is not read.
    static constexpr int MaxRecordBytes = 64 * 1024;

    UpdaterHandover();
    ~UpdaterHandover();

    // (Re)creates "HostToUpdater" with the record. A segment left behind by
    // an earlier run (AlreadyExists) is reused when large enough, else
    // released and created anew. False when it could not be written this time.
    bool writeHostRecord(const Record &record);
    // Reads "UpdaterToHost"; false when it is not there (yet).
    bool readUpdaterRecord(Record *record);

    static QByteArray serialise(const Record &record);
    // Only bool and string values are read: a record holding anything else,
    // or cut short, reads as no record (empty).
    static Record deserialise(const QByteArray &bytes);

private:
    QSharedMemory m_hostToUpdater;
    QSharedMemory m_updaterToHost;
};
