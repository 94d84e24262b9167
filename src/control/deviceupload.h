#pragma once

#include "measurementheader.h"
#include "uploaddatapages.h"
#include "uploadheader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Measurement;
class ReaderThreads;
class StagingTrackLease;
class TrackLeases;
class TrackList;

// One device's upload of one recording: its readers and the fresh track list the pages fill.
//
// The fresh list is assembled in a staging folder of its own and only replaces the device's stored
// data when every page has been read and every file written; an upload that fails, is cancelled or
// cannot write leaves the device's data as it was.
class DeviceUpload : public QObject
{
    Q_OBJECT
public:
    DeviceUpload(quint64 deviceSerial, quint64 measurementId, quint32 startAddress, quint32 stopAddress,
                 const QString &stagingFolder, QObject *parent = nullptr);
    ~DeviceUpload() override;

    quint64 deviceSerial() const { return m_serial; }
    quint64 measurementId() const { return m_measurementId; }
    quint32 startAddress() const { return m_start; }
    quint32 stopAddress() const { return m_stop; }
    quint16 baseFrequency() const { return m_baseFrequency; }
    // The folder the fresh list is written to until it is swapped in.
    QString stagingRoot() const { return m_stagingRoot; }

    UploadHeader *headerReader() const { return m_headerReader; }
    void setHeaderReader(UploadHeader *reader) { m_headerReader = reader; }
    // The reader of the data pages while it is scheduled; null once its scheduler has disposed of
    // it (it is then destroyed in its own thread, at any time) or it was dropped.
    UploadDataPages *dataReader() const { return m_dataReader; }
    // Lets go of a reader that was never scheduled, before it is deleted.
    void dropDataReader() { m_dataReader.clear(); }
    // A reader of the data pages was scheduled: the upload is past its header, whether or not the
    // reader is still there.
    bool readsDataPages() const { return m_readsDataPages; }
    void setReadsDataPages() { m_readsDataPages = true; }
    // The leases of the fresh list (tests hold a page's store across a release with them); null
    // before prepare().
    std::shared_ptr<TrackLeases> stagingLeases() const;

    // Makes the fresh list with the header's tracks of this device; false (with why) when it cannot.
    bool prepare(const MeasurementHeader &header, QString *why);
    // The reader of the data pages after the header page, in a thread of its own (started through
    // threads) that ends with it, its slots filled with the fresh tracks and its record layout that
    // of the device's firmware revision (which must be known). Null when the recording holds no
    // data pages.
    UploadDataPages *makeDataReader(quint64 firmwareRevision, ReaderThreads &threads);

    // What the data pages held that could not be stored, as the reader counted it.
    void setTally(qint64 pagesRead, qint64 recordsDropped, qint64 bytesUndecoded);
    bool hasLoss() const { return m_recordsDropped > 0 || m_bytesUndecoded > 0; }
    // How much was lost, for the user; empty without loss.
    QString lossText() const;
    // The measurement attribute that keeps, per device (hexadecimal serial), what its last upload lost.
    static QString lossAttribute() { return QStringLiteral("UploadLoss"); }

    // Writes the fresh list and swaps it in for the device's data in measurement; finished() follows.
    void commit(Measurement *measurement);
    // Drops the fresh list and its staging folder; finished(false) follows. The stored data is untouched.
    void discard(const QString &reason);

    bool isFinishing() const { return m_finishing; }
    // The upload replaced data of the device that an earlier upload had stored.
    bool replacedEarlierData() const { return m_replacedEarlierData; }
    // The kits that gave up their results as this upload went to replace their device's data.
    QStringList withdrawnKits() const { return m_withdrawnKits; }
    bool isCancelled() const { return m_cancelled; }
    void setCancelled() { m_cancelled = true; }
    // Why the upload failed (empty while it has not).
    QString failureReason() const { return m_failure; }
    // The device answered a request of the data pages with "<NOK>" and this result code.
    void setRefusedWith(int code)
    {
        m_refusalCode = code;
        m_refused = true;
    }
    bool wasRefused() const { return m_refused; }
    int refusalCode() const { return m_refusalCode; }

signals:
    void finished(quint64 deviceSerial, quint64 measurementId, bool ok);

private:
    void swapIn(Measurement *measurement);
    void withdrawResultsOver(Measurement *measurement);
    void finish(bool ok, const QString &failure);
    static bool moveIntoPlace(const QString &from, const QString &to, const QString &backup, QString *why);

    const quint64 m_serial;
    const quint64 m_measurementId;
    const quint32 m_start;
    const quint32 m_stop;
    const QString m_stagingRoot;
    quint16 m_baseFrequency = 0;
    QPointer<UploadHeader> m_headerReader;
    QPointer<UploadDataPages> m_dataReader;
    // The reader stores into the fresh list under it; released before the list is saved or dropped.
    std::shared_ptr<StagingTrackLease> m_staging;
    QPointer<TrackList> m_list;
    QVector<quint8> m_slotWidths;
    QVector<quint16> m_slotTracks;
    bool m_finishing = false;
    bool m_readsDataPages = false;
    bool m_cancelled = false;
    bool m_replacedEarlierData = false;
    bool m_refused = false;
    int m_refusalCode = 0;
    QString m_failure;
    QStringList m_withdrawnKits;
    qint64 m_pagesRead = 0;
    qint64 m_recordsDropped = 0;
    qint64 m_bytesUndecoded = 0;
};
