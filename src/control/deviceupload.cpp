#include "deviceupload.h"

#include "filesystemcalls.h"
#include "flashaddress.h"
#include "kit.h"
#include "korvanfactory.h"
#include "logcategories.h"
#include "measurement.h"
#include "readerthreads.h"
#include "savebatch.h"
#include "stagingtracklease.h"
#include "track.h"
#include "tracklease.h"
#include "tracklist.h"
#include "uploaddatapages.h"
#include "uploadheader.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// Runs work in obj's thread; then done in the application's (GUI) thread.
template <typename Work, typename Done> void runInThreadOf(QObject *obj, Work work, Done done)
{
    QMetaObject::invokeMethod(
        obj,
        [work, done]() {
            const auto result = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, result]() { done(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Removes the folders in worker's thread (the track list's, where its files are written), off the
// GUI thread. A queued call rather than a pool task: its hand-over is one the thread checker sees.
void removeInThreadOf(QObject *worker, const QStringList &folders)
{
    QMetaObject::invokeMethod(
        worker,
        [folders]() {
            for (const QString &folder : folders)
                QDir(folder).removeRecursively();
        },
        Qt::QueuedConnection);
}

// Runs work now when this is obj's thread, else queued to it: a release that could not wait for a
// page's store leaves the dropping to the store's end, in the reader's thread.
template <typename Work> void nowInThreadOf(QObject *obj, Work work)
{
    if (obj->thread() == QThread::currentThread())
        work();
    else
        QMetaObject::invokeMethod(obj, work, Qt::QueuedConnection);
}

} // namespace

DeviceUpload::DeviceUpload(quint64 deviceSerial, quint64 measurementId, quint32 startAddress,
                           quint32 stopAddress, const QString &stagingFolder, QObject *parent)
    : QObject(parent), m_serial(deviceSerial), m_measurementId(measurementId), m_start(startAddress),
      m_stop(stopAddress), m_stagingRoot(QDir::cleanPath(stagingFolder) + "/.upload_" +
                                         idToHexString(measurementId) + "_" + idToHexString(deviceSerial))
{
}

DeviceUpload::~DeviceUpload()
{
    if (TrackList *list = m_list.data()) {
        // Never swapped in: drop it where it lives, once no page is being stored into it.
        const std::shared_ptr<StagingTrackLease> staging = m_staging;
        QMetaObject::invokeMethod(list, [list, staging]() {
            const auto drop = [list] {
                nowInThreadOf(list, [list] {
                    list->clearTracks();
                    list->deleteLater();
                });
            };
            if (staging)
                staging->release(drop);
            else
                drop();
        });
    }
}

std::shared_ptr<TrackLeases> DeviceUpload::stagingLeases() const
{
    return m_staging ? m_staging->leases() : nullptr;
}

bool DeviceUpload::prepare(const MeasurementHeader &header, QString *why)
{
    const DeviceHeader *device = header.device(m_serial);
    if (!device) {
        *why = tr("the header names no tracks of this device");
        return false;
    }
    m_baseFrequency = header.baseFrequency;
    QDir(m_stagingRoot).removeRecursively(); // left over from an interrupted upload
    if (!QDir().mkpath(m_stagingRoot)) {
        *why = tr("the upload could not be written to %1").arg(m_stagingRoot);
        return false;
    }
    TrackList *list = KorvanFactory::createTrackList(m_serial, m_measurementId);
    list->setDataRoot(m_stagingRoot);
    m_list = list;
    m_staging = std::make_shared<StagingTrackLease>(m_serial, list);
    for (const HeaderTrack &t : device->tracks) {
        if (t.dataWidth == 0)
            continue; // announced, never recorded: the host makes no track for it
        if (m_slotWidths.size() == 16)
            break;
        // Not saved now: the staged files are written once, when the upload commits (saving here
        // would wait on the disk in the GUI thread for files that are rewritten anyway).
        Track *track = list->containsTrack(t.trackId)
                           ? list->getTrack(t.trackId)
                           : list->AddTrack(KorvanFactory::createTrack(t.trackId), false);
        if (track) {
            track->setTrackWidth(t.dataWidth);
            track->setConfigIndex(t.configIndex);
            track->setDownSampling(t.downSampling);
            track->setReleaseFullChunksOnceSaved(true); // an upload can be larger than memory
        }
        m_slotWidths.append(t.dataWidth);
        m_slotTracks.append(t.trackId);
    }
    return true;
}

UploadDataPages *DeviceUpload::makeDataReader(quint64 firmwareRevision, ReaderThreads &threads)
{
    FlashAddress first = FlashAddress::fromPacked(m_start);
    first.nextPage();
    const FlashAddress stop = FlashAddress::fromPacked(m_stop);
    if (!m_list || m_slotWidths.isEmpty() || stop < first)
        return nullptr;

    auto *reader = new UploadDataPages(m_serial, m_measurementId, first, stop);
    reader->setFirmwareRevision(firmwareRevision);
    reader->setSlotWidths(m_slotWidths);
    for (int slot = 0; slot < m_slotWidths.size(); ++slot) {
        Track *track = m_list->getTrack(m_slotTracks[slot]);
        if (!track)
            continue;
        // A track that reads another width than the device wrote would read beside its sample.
        if (track->getTrackWidth() != m_slotWidths[slot]) {
            qCWarning(lcUpload).noquote()
                << QStringLiteral(
                       "track %1 of device %2 is written with %3 bytes per sample but read with %4; "
                       "its samples are skipped")
                       .arg(QString::number(m_slotTracks[slot], 16), idToHexString(m_serial))
                       .arg(m_slotWidths[slot])
                       .arg(track->getTrackWidth());
            continue;
        }
        reader->setSlotSink(slot, track);
    }

    reader->setSinkGuard(m_staging);
    threads.start(reader, QStringLiteral("UploadDataPages_") + idToHexString(m_serial));
    m_dataReader = reader;
    // The disposal comes in this thread; after it the reader's own thread may destroy it while this
    // one would still see its address, or (through this connection) reach it when this upload goes.
    connect(
        reader, &Message::disposed, this,
        [this, reader] {
            disconnect(reader, nullptr, this, nullptr);
            m_dataReader.clear();
        },
        Qt::DirectConnection);
    return reader;
}

void DeviceUpload::setTally(qint64 pagesRead, qint64 recordsDropped, qint64 bytesUndecoded)
{
    m_pagesRead = pagesRead;
    m_recordsDropped = recordsDropped;
    m_bytesUndecoded = bytesUndecoded;
}

QString DeviceUpload::lossText() const
{
    if (!hasLoss())
        return QString();
    QStringList lost;
    if (m_recordsDropped > 0)
        lost << tr("%1 records dropped (bad CRC)").arg(m_recordsDropped);
    if (m_bytesUndecoded > 0)
        lost << tr("%1 bytes could not be read").arg(m_bytesUndecoded);
    return tr("%1 in %2 pages read; the rest was stored")
        .arg(lost.join(tr(" and ")), QString::number(m_pagesRead));
}

namespace {

// How the fresh list's save in its own thread ended.
enum class StagedSave
{
    Saved,
    NotWritten,
    // A page was still being stored when the release's wait ended: nothing was saved, and the list
    // is dropped when that store ends.
    StoreStillRunning
};

// Empties and deletes the fresh list in its thread and removes its staging folder after that
// (tracks write what they hold when they go).
std::function<void()> dropStaged(TrackList *list, const QString &staging)
{
    return [list, staging] {
        nowInThreadOf(list, [list, staging] {
            list->clearTracks();
            delete list;
            QDir(staging).removeRecursively();
        });
    };
}

} // namespace

void DeviceUpload::commit(Measurement *measurement)
{
    m_finishing = true;
    TrackList *list = m_list.data();
    if (!list) {
        finish(false, tr("the upload has no track list"));
        return;
    }
    QPointer<DeviceUpload> self(this);
    QPointer<Measurement> target(measurement);
    const std::shared_ptr<StagingTrackLease> staging = m_staging;
    const QString stagingRoot = m_stagingRoot;
    runInThreadOf(
        list,
        [list, staging, stagingRoot]() {
            // A page still being stored would be saved half: never saved under it. When it outlasts
            // the wait, the list goes once it ends, whichever of the store's end and this finding
            // comes second dropping it: the upload neither waits a second time nor saves.
            if (staging) {
                auto turns = std::make_shared<std::atomic<int>>(0);
                const std::function<void()> drop = dropStaged(list, stagingRoot);
                const auto secondDrops = [turns, drop] {
                    if (turns->fetch_add(1) == 1)
                        drop();
                };
                if (!staging->release(secondDrops, false)) {
                    secondDrops();
                    return StagedSave::StoreStillRunning;
                }
            }
            QElapsedTimer clock;
            clock.start();
            // All files of the upload wait for the disk together, then go into place.
            SaveBatch batch;
            bool ok = batch.add(*list);
            const QList<Track *> tracks = list->getTracks();
            for (Track *track : tracks)
                ok = track->saveInto(batch) && ok;
            ok = batch.commit() && ok;
            for (Track *track : tracks)
                track->releaseAll();
            qCDebug(lcTiming).noquote()
                << "Saving the uploaded tracks took " + QString::number(clock.elapsed()) + " ms";
            return ok ? StagedSave::Saved : StagedSave::NotWritten;
        },
        [self, target](StagedSave saved) {
            if (!self)
                return;
            if (saved == StagedSave::StoreStillRunning) {
                // The list is dropped by the store's end, not here.
                self->m_list = nullptr;
                const int seconds = (TrackLeases::releaseWaitMs() + 999) / 1000;
                self->finish(false, tr("a page of the upload was still being stored %1 s after "
                                        "the upload ended, so the upload was not saved; the "
                                        "data stored before is kept")
                                        .arg(seconds));
                return;
            }
            if (saved == StagedSave::NotWritten) {
                self->discard(tr("the uploaded data could not be written (disk full?); "
                                 "the data stored before is kept"));
                return;
            }
            if (!target) {
                self->discard(tr("the measurement was removed during the upload"));
                return;
            }
            self->swapIn(target);
        });
}

namespace {

// Through the save code's file-system calls, so a failing move can be tested.
bool renamePath(const QString &from, const QString &to)
{
    return FileIo::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool DeviceUpload::moveIntoPlace(const QString &from, const QString &to, const QString &backup, QString *why)
{
    const bool existed = QFileInfo::exists(to);
    if (existed && !renamePath(to, backup)) {
        *why = tr("%1 could not be moved aside").arg(to);
        return false;
    }
    if (QFileInfo::exists(from) && !renamePath(from, to)) {
        if (existed && !renamePath(backup, to))
            *why = tr("%1 could not be moved to %2, and the data stored before stays in %3")
                       .arg(from, to, backup);
        else
            *why = tr("%1 could not be moved to %2").arg(from, to);
        return false;
    }
    return true;
}

void DeviceUpload::swapIn(Measurement *measurement)
{
    TrackList *list = m_list.data();
    // The fresh files carry the names of the real ones; only the data root differs.
    const QString listFile = measurement->trackListFile(m_serial);
    const QString deviceFolder = measurement->deviceFolder(m_serial);
    const QString staged = m_stagingRoot + "/" + idToHexString(m_measurementId) + "/";
    const QString backup = measurement->measurementFolder() + "/.previous_" + idToHexString(m_serial) + "/";
    const QString listName = QFileInfo(listFile).fileName();
    const QString folderName = QFileInfo(deviceFolder).fileName();
    QDir(backup).removeRecursively();
    if (!QDir().mkpath(backup)) {
        discard(tr("%1 could not be created; the data stored before is kept").arg(backup));
        return;
    }
    const bool uploadedBefore = measurement->isDeviceUploaded(m_serial);
    // The old list lets go of its files before they move. One still read past the release's wait
    // writes what it holds into the device's folder once its reader stops: the upload must not be
    // in that folder then.
    if (!measurement->unloadDeviceData(m_serial, true)) {
        QDir(backup).removeRecursively();
        discard(tr("the data stored before was still being read %1 s after the upload asked "
                   "for it, so the upload was not put in its place; the data stored before "
                   "is kept")
                    .arg((TrackLeases::releaseWaitMs() + 999) / 1000));
        return;
    }
    // Before a file moves: a kill in the middle must not leave a kit claiming results of data that
    // is gone.
    if (uploadedBefore)
        withdrawResultsOver(measurement);
    QString why;
    if (!moveIntoPlace(staged + listName, listFile, backup + listName, &why)) {
        discard(why);
        return;
    }
    if (!moveIntoPlace(staged + folderName, deviceFolder, backup + folderName, &why)) {
        // Put the old list file back as well.
        QDir().remove(listFile);
        if (QFileInfo::exists(backup + listName) && !renamePath(backup + listName, listFile))
            why += tr("; the track list stored before stays in %1").arg(backup);
        discard(why);
        return;
    }
    list->setDataRoot(QString());
    m_list = nullptr; // the measurement's now
    m_replacedEarlierData = uploadedBefore;
    {
        // The changes below are written once, in the record made after them, not by a synced
        // save on the GUI thread for each.
        Storable::SaveHold hold(measurement);
        measurement->setDeviceTrackList(list);
        measurement->setDeviceStartAddress(m_serial, m_start);
        measurement->setDeviceStopAddress(m_serial, m_stop);
        if (m_baseFrequency)
            measurement->setSamplingRate(m_baseFrequency);
        measurement->setDeviceUploaded(m_serial);
        // The measurement keeps what its upload lost, so a damaged upload is never taken for a
        // whole one.
        QVariantMap losses = measurement->getAttribute(lossAttribute()).toMap();
        if (hasLoss())
            losses.insert(idToHexString(m_serial), lossText());
        else
            losses.remove(idToHexString(m_serial));
        measurement->setAttribute(lossAttribute(), losses);
    }
    // The record is made here and written by the writer thread; the track list's thread waits for
    // the outcome, so the GUI thread does not wait on the disk at the end of every upload.
    const std::shared_future<bool> recordWritten = measurement->queueSave();
    QPointer<DeviceUpload> self(this);
    // The list is the measurement's now and is deleted in its own thread once released: it is
    // looked up again, in this thread, never reached through a pointer that thread may be clearing.
    QPointer<Measurement> target(measurement);
    const quint64 serial = m_serial;
    const QString staging = m_stagingRoot;
    runInThreadOf(
        list, [recordWritten]() { return recordWritten.get(); },
        [self, target, serial, backup, staging](bool recordSaved) {
            if (!self)
                return;
            if (!target) {
                self->finish(false, tr("the measurement was removed during the upload"));
                return;
            }
            // Released since (an unload): what the upload wrote is stored all the same.
            TrackList *list = target->findTrackList(serial);
            const auto removeFolders = [list](const QStringList &folders) {
                if (list) {
                    removeInThreadOf(list, folders);
                    return;
                }
                for (const QString &folder : folders)
                    QDir(folder).removeRecursively();
            };
            if (!recordSaved) {
                // The record on disk still describes the data now in the backup: keep it.
                removeFolders({staging});
                self->finish(false, tr("the data was uploaded but the measurement record could not "
                                       "be written; the data stored before is kept in %1")
                                        .arg(QDir::toNativeSeparators(backup)));
                return;
            }
            removeFolders({backup, staging});
            self->finish(true, QString());
        });
}

void DeviceUpload::withdrawResultsOver(Measurement *measurement)
{
    for (quint64 kitId : measurement->getKitIds()) {
        Kit *kit = measurement->getKit(kitId);
        if (!kit || !kit->holdsDerivedResults() || !kit->deviceSerials().contains(m_serial))
            continue;
        m_withdrawnKits << kit->getKitName();
        kit->withdrawDerivedResults();
    }
}

void DeviceUpload::discard(const QString &reason)
{
    m_finishing = true;
    if (m_failure.isEmpty())
        m_failure = reason;
    TrackList *list = m_list.data();
    m_list = nullptr;
    if (!list) {
        QDir(m_stagingRoot).removeRecursively();
        QMetaObject::invokeMethod(
            this, [this]() { finish(false, m_failure); }, Qt::QueuedConnection);
        return;
    }
    QPointer<DeviceUpload> self(this);
    const QString staging = m_stagingRoot;
    const std::shared_ptr<StagingTrackLease> lease = m_staging;
    runInThreadOf(
        list,
        [list, staging, lease]() {
            const std::function<void()> drop = dropStaged(list, staging);
            // The reader may still store a page into the tracks in its own thread.
            if (!lease)
                drop();
            else if (!lease->release(drop))
                // Dropped by the page's store when it ends; the upload has failed anyway.
                return false;
            return true;
        },
        [self](bool) {
            if (self)
                self->finish(false, self->m_failure);
        });
}

void DeviceUpload::finish(bool ok, const QString &failure)
{
    if (!ok && m_failure.isEmpty())
        m_failure = failure;
    // A cancel is the user's choice, not a fault.
    if (!ok && m_cancelled)
        qCInfo(lcUpload).noquote() << "Upload of measurement" << idToHexString(m_measurementId)
                                   << "from device" << idToHexString(m_serial) << "cancelled";
    else if (!ok)
        qCWarning(lcUpload).noquote() << "Upload of measurement" << idToHexString(m_measurementId)
                                      << "from device" << idToHexString(m_serial) << "failed:" << m_failure;
    emit finished(m_serial, m_measurementId, ok);
}
