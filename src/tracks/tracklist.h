#pragma once

#include "storable.h"

#include <QList>
#include <QMap>

#include <atomic>
#include <memory>
#include <mutex>

class Track;
class TrackLeases;

// The tracks of one device in one measurement, one per track type id, kept in
// a "kqt" file of its own. The order in which the device announced its tracks
// is kept: the flash and stream parsers address tracks by that index. Reading
// a list finds its tracks by scanning the device's folder for track files.
// Lists are made only by TrackFactory::createTrackList.
class TrackList : public Storable
{
    Q_OBJECT
public:
    TrackList(quint64 deviceSerial, quint64 measurementId);
    ~TrackList() override;

    // ---- Storable ----
    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    quint64 getDeviceSerial() const { return m_deviceSerial.load(); }
    // Folder the measurement folder of this list lies in (empty: the
    // session's data folder); its tracks, present and added later, follow it.
    void setDataRoot(const QString &root);
    QString dataRoot();
    // The root set with setDataRoot (empty when the list follows the session).
    QString explicitDataRoot();
    quint64 getMeasurementId() const { return m_measurementId.load(); }
    // The leases of the measurement that holds the list: a track replaced in it goes once no lease
    // reads the list. None for a list of no measurement (an upload's staging).
    void setLeases(const std::weak_ptr<TrackLeases> &leases);

    // The track of that id, or null; with createIfMissing a missing track is
    // made by the factory, added and saved.
    Track *getTrack(quint16 trackId, bool createIfMissing = false);
    // The track at that position of the announced order, or null.
    Track *getTrackByIndex(quint8 index);
    quint16 getNumberOfTracks();
    bool containsTrack(quint16 trackId);
    // All tracks in ascending id order.
    QList<Track *> getTracks();
    // The ids in announced order.
    QList<quint16> getTrackIds();
    void emitComplete();
    // Releases, unloads and deletes every track and empties the list; false when some unsaved
    // samples could not be saved first.
    bool clearTracks();

signals:
    void trackListChanged(quint64 deviceSerial);
    void complete(TrackList *list);
    void loadedTrackListFromDisk(TrackList *tracklist);
    // Tracks of the list are about to be deleted (the list is cleared, or a track is replaced by
    // another of its id, unless by a holder of the list's lease in its own release, which stops
    // nobody). Emitted in the deleting thread with no lock of the list held: a receiver that
    // writes into the tracks connects directly and has stopped writing when it returns.
    void tracksReleasing(quint64 deviceSerial);

public slots:
    Track *AddTrack(Track *trackToAdd, bool autosave = true);
    Track *AddTrack(quint16 trackID, quint16 downSampling, quint8 trackWidth, quint8 configIndex);
    // False when any track or chunk could not be written.
    bool saveAllTracksToDisk();

private:
    void announceLoaded(Storable *loaded) override;
    bool readBody(QDataStream &stream, const QString &path, TrackList *reader);
    bool readEmbeddedTracks(QDataStream &stream, QList<Track *> *embedded);
    void scanTrackFolder();

    QMap<quint16, Track *> m_tracks;
    QList<quint16> m_trackIds;
    std::atomic<quint64> m_deviceSerial{0};
    std::atomic<quint64> m_measurementId{0};
    QString m_dataRoot;     // under m_listMutex
    std::mutex m_listMutex; // m_tracks and m_trackIds; never held while a track is saved or signalled
    std::weak_ptr<TrackLeases> m_leases; // under m_listMutex
};

Q_DECLARE_METATYPE(TrackList *)
