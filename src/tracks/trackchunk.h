#pragma once

#include "chunklistmutex.h"
#include "sampleseries.h"
#include "storable.h"

#include <QList>
#include <QPair>
#include <QVariantMap>

#include <atomic>
#include <functional>

class ChunkWindowReader;
class SaveBatch;
class Track;

// One block of consecutive samples of one track, kept in a "kqtc" file of its
// own. A chunk found on disk is first read header-only (sample count and
// range); its samples are loaded when somebody needs them and freed again by
// releaseData, which the chunk registry calls for idle chunks. The usage count
// protects a chunk from release while it is in use.
//
// The samples live in contiguous sorted arrays (see SampleSeries). An owned
// chunk guards them with its track's chunk-list lock; a chunk without owner
// (just read by a folder scan) with a lock of its own.
class TrackChunk : public Storable
{
    Q_OBJECT
public:
    TrackChunk(Track *owner, quint64 measurementId, quint64 deviceSerial, quint16 trackId, quint8 kind,
               int chunkIndex, quint32 firstSample, bool probe, bool openForWriting);
    ~TrackChunk() override;

    // ---- Storable ----
    // Loads the samples (load mode 1) unless they are in memory; registers the
    // chunk as loaded with its owner on success.
    bool loadFromDisk() override;
    // The same for a writer that adds samples to the chunk: also for a thread whose read was
    // withdrawn (a page's store finishes what it stores, and the one who released it waits for it).
    bool loadToWrite();
    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;
    qint64 recordBytesHint() override;

    static QString fileNameFor(quint64 measurementId, quint64 deviceSerial, quint16 trackId, int chunkIndex);
    static QString folderFor(quint64 measurementId, quint64 deviceSerial, quint16 trackId);

    // ---- Owner ----
    void setOpenForWriting(bool openForWriting) { m_openForWriting.store(openForWriting); }
    bool isOpenForWriting() const { return m_openForWriting.load(); }
    // Adopts the chunk into track; returns the capacity it takes from the track.
    quint32 setTrack(Track *track);
    Track *getTrack() const { return m_owner.load(std::memory_order_acquire); }
    ChunkListMutex &mutex() const { return *m_mutex.load(std::memory_order_acquire); }

    // ---- Samples ----
    // Each returns true when the chunk is now full.
    bool addScalarSample(quint32 sampleNumber, double value);
    // The same for a caller that holds the chunk's lock (its track's append path).
    bool addScalarSampleLocked(quint32 sampleNumber, double value);
    bool addVectorSample(quint32 sampleNumber, const QList<double> &values);
    bool addVectorSample(quint32 sampleNumber, const double *values, quint32 count);
    bool addVariantMapSample(quint32 sampleNumber, const QVariantMap &value);
    // Bulk appends for a caller that holds the chunk's lock (its track's upload path): count
    // samples whose numbers ascend strictly, the first above getMaxSample() of a chunk that holds
    // samples of that kind and has room for all of them. Vector values come row by row.
    bool appendScalarRunLocked(const quint32 *numbers, const double *values, quint32 count);
    bool appendVectorRunLocked(const quint32 *numbers, const double *values, quint32 columns, quint32 count);
    // Removes the sample (loading the samples first when they are not in memory).
    bool removeSample(quint32 sampleNumber);
    bool containsSample(quint32 sampleNumber);
    // Moves every sample above pivot into dest (an empty chunk of the same track).
    void moveSamplesAbove(quint32 pivot, TrackChunk *dest);

    bool isFull() const { return getNumberOfSamples() >= getMaxSamplesPerChunk(); }
    quint32 getMinSample() const { return m_minSample.load(std::memory_order_relaxed); }
    quint32 getMaxSample() const { return m_maxSample.load(std::memory_order_relaxed); }
    quint32 getNumberOfSamples() const { return m_sampleCount.load(std::memory_order_relaxed); }
    quint32 getMaxSamplesPerChunk() const { return m_maxSamplesPerChunk.load(std::memory_order_relaxed); }
    double getMinValue();
    double getMaxValue();

    quint64 getMeasurementId() const { return m_measurementId; }
    quint64 getDeviceSerial() const { return m_deviceSerial; }
    quint16 getTrackId() const { return m_trackId; }
    int getChunkIndex() const { return m_chunkIndex; }
    int getSampleKind() const { return m_kind.load(std::memory_order_relaxed); }
    bool isProbe() const { return m_probe; }
    // Samples changed since the last save.
    bool hasUnsavedSamples();
    // Bytes of sample memory the chunk holds now.
    size_t bytesHeld();

    // ---- Usage ----
    void increaseUsageCount() { m_usageCount.fetch_add(1, std::memory_order_acq_rel); }
    void decreaseUsageCount();
    int getUsageCount() const { return m_usageCount.load(std::memory_order_acquire); }
    qint64 msSinceLastRelease() const;
    // Frees the scalar and vector samples unless the chunk is in use (false then).
    // Unsaved samples are saved first; a chunk whose save fails keeps them.
    bool releaseData();

    // ---- Lookups (load the samples when needed) ----
    double getScalarSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                           quint32 maxSampleDistance, int direction, quint32 *foundSample);
    QList<double> getVectorSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                                  quint32 maxSampleDistance, const QList<double> &defaultValue);
    QVariantMap getVariantMapSample(quint32 sampleNumber, bool *exactSampleFound, bool *nearSampleFound,
                                    quint32 maxSampleDistance, const QVariantMap &defaultValue);
    QPair<QList<quint32>, QList<double>> getScalarSamplePairs(quint32 from, quint32 to);
    QPair<QList<quint32>, QList<QList<double>>> getVectorSamplePairs(quint32 from, quint32 to);
    QPair<QList<quint32>, QList<QVariantMap>> getVariantMapSamplePairs(quint32 from, quint32 to);
    // Appending forms of the range reads; false when the samples cannot be loaded.
    bool appendScalarRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<double> &values);
    bool appendScalarRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                           std::vector<double> &values);
    bool appendVectorRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<QList<double>> &values);
    // Each sample's number, where its values start in `values`, and its values.
    bool appendVectorRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                           std::vector<quint32> &starts, std::vector<double> &values);
    bool appendVariantMapRange(quint32 from, quint32 to, QList<quint32> &numbers, QList<QVariantMap> &values);
    // The same for a reader that streams a long track: a chunk whose samples are not in memory has
    // its file read once straight into the arrays and stays unloaded (no copy kept, nothing for the
    // registry to release). Falls back to loading when the file needs the full reader.
    bool streamScalarRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                           std::vector<double> &values);
    // The same for a reader that walks the track upwards in windows (exports): while the chunk's
    // samples are not in memory, the window is read from its file through reader, which keeps the
    // file open for the next windows. InMemory: the samples are in memory (or the chunk is not a
    // stored scalar one), read them from there; NeedsLoad: the file needs the full reader.
    enum class WindowRead
    {
        FromFile,
        InMemory,
        NeedsLoad,
        Failed
    };
    WindowRead readScalarWindow(ChunkWindowReader &reader, quint32 from, quint32 to,
                                std::vector<quint32> &numbers, std::vector<double> &values);
    // The same for a stored vector chunk (arrays as appendVectorRange fills them).
    WindowRead readVectorWindow(ChunkWindowReader &reader, quint32 from, quint32 to,
                                std::vector<quint32> &numbers, std::vector<quint32> &starts,
                                std::vector<double> &values);
    bool scalarExtremes(quint32 from, quint32 to, double *minimum, double *maximum);
    // The sample numbers of [from, to] of the chunk's kind.
    bool appendSampleNumbers(quint32 from, quint32 to, QList<quint32> &numbers);
    // The number below which (inclusive) the lower half of the samples lies.
    quint32 splitPoint();

signals:
    void loadedTrackChunkFromDisk(TrackChunk *loadedTrackChunk);

public slots:
    // Never writes a chunk whose samples are not in memory over its file.
    bool saveToDisk() override;

public:
    // The chunk's record written into batch (see SaveBatch). Until the batch has put the file in
    // place the chunk stays in use, so its samples cannot be released; it counts as saved unless the
    // batch fails to place the file. then (if given) runs after that, with the outcome.
    bool saveInto(SaveBatch &batch, std::function<void(bool inPlace)> then = {});

public slots:
    void stillAlive();

private:
    // Whether the chunk may write its file now (no probe, samples in memory, ids set); logs why not.
    bool mayWriteFile();
    void announceLoaded(Storable *loaded) override;
    bool readBody(QDataStream &stream, const QString &path, TrackChunk *reader);
    // Reads the scalar samples of [from, to] from the chunk's file without loading the chunk;
    // *fallBack tells that the file is in an order only the full reader takes.
    bool readScalarFileRange(quint32 from, quint32 to, std::vector<quint32> &numbers,
                             std::vector<double> &values, bool *fallBack);
    // The window read of both kinds (the caller holds the chunk's lock and checked the kind).
    // This thread reads under a lease withdrawn since (TrackLeases::readWithdrawnHere): the chunk
    // reads no file for it, so the reader ends soon and the release with it.
    bool refusedToWithdrawnReader() const;
    bool load(bool refuseStoppedReader);
    WindowRead readWindowLocked(ChunkWindowReader &reader, quint32 from, quint32 to,
                                std::vector<quint32> &numbers, std::vector<double> &values);
    bool ensureLoaded();
    void updateSampleRange();
    void widenValueRange(double value);
    void widenValueRange(const double *values, size_t count);
    bool finishRunLocked(quint32 count, quint32 lastNumber);
    bool sanityCheck() const;
    void clearSamples();
    bool hasSamplesInMemory() const;
    // Announces the chunk to the registry (once its ids are final).
    void registerWithRegistry();

    std::atomic<Track *> m_owner{nullptr};
    quint64 m_measurementId = 0;
    quint64 m_deviceSerial = 0;
    quint16 m_trackId = 0;
    int m_chunkIndex = 0;
    std::atomic<quint32> m_minSample{0};
    std::atomic<quint32> m_maxSample{0};
    double m_minValue;
    double m_maxValue;
    std::atomic<quint32> m_sampleCount{0};
    std::atomic<int> m_kind{0};
    ScalarSeries m_scalars;
    VectorSeries m_vectors;
    MapSeries m_maps;
    bool m_mapsCreated = false; // a sample was added or the samples were read
    bool m_unsaved = false;
    std::atomic<quint32> m_maxSamplesPerChunk{99968};
    std::atomic<int> m_usageCount{0};
    std::atomic<quint32> m_saves{0}; // files written, for readers that keep the file open
    std::atomic<qint64> m_lastReleaseTime{0};
    bool m_probe = false;
    bool m_registered = false;
    std::atomic<bool> m_openForWriting{false};
    ChunkListMutex m_ownMutex;
    std::atomic<ChunkListMutex *> m_mutex{&m_ownMutex};
};

Q_DECLARE_METATYPE(TrackChunk *)
