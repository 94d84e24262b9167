#pragma once

#include "chunklistmutex.h"
#include "samplerecordparser.h"
#include "storable.h"
#include "tracktypeinfo.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class ChunkWindowReader;
class SaveBatch;
class TrackChunk;

// The samples of one track type of one device in one measurement. The track's
// own file ("kqst") holds its description; the samples live in TrackChunks of
// at most 99968 samples each, keyed by their lowest sample number. Samples are
// appended to a write chunk (a sample always goes to the chunk that holds its
// number), chunks are loaded while callers request ranges, and the chunk
// registry releases idle ones.
//
// Every operation runs under the track's chunk-list lock (recursive); the
// chunks of the track share it for their samples. Tracks are made only by
// TrackFactory::createTrack, which moves them to the thread "TrackThread".
class Track : public Storable, public SampleSink
{
    Q_OBJECT
public:
    enum TrackIDs {
        Unknown = 0,
        MPU9250_ACC_X_RAW = 272,
        MPU9250_ACC_Y_RAW = 273,
        MPU9250_ACC_Z_RAW = 274,
        MPU9250_ACC_XYZ_RAW = 275,
        MPU9250_GYR_X_RAW = 288,
        MPU9250_GYR_Y_RAW = 289,
        MPU9250_GYR_Z_RAW = 290,
        MPU9250_GYR_XYZ_RAW = 291,
        MPU9250_MAG_X_RAW = 304,
        MPU9250_MAG_Y_RAW = 305,
        MPU9250_MAG_Z_RAW = 306,
        MPU9250_MAG_XYZ_RAW = 307,
        MPU9250_FUS_Q_DMP = 320,
        MPU9250_FUS_Q_FUS = 321,
        MPU9250_FUS_E_FUS = 322,
        MPU9250_ACC_X_MPL = 336,
        MPU9250_ACC_Y_MPL = 337,
        MPU9250_ACC_Z_MPL = 338,
        MPU9250_ACC_XYZ_MPL = 339,
        MPU9250_GYR_X_MPL = 352,
        MPU9250_GYR_Y_MPL = 353,
        MPU9250_GYR_Z_MPL = 354,
        MPU9250_GYR_XYZ_MPL = 355,
        MPU9250_MAG_X_MPL = 368,
        MPU9250_MAG_Y_MPL = 369,
        MPU9250_MAG_Z_MPL = 370,
        MPU9250_MAG_XYZ_MPL = 371,
        MPU9250_FUS_MAD = 384,
        MPU9250_FUS_MAH = 385,
        MS5637_PRESS = 528,
        MS5637_TEMP = 529,
        MS5637_ASL = 530,
        MS5637_PRESS_MEDIAN = 543,
        MS5637_PRESS_FILT = 544,
        GPIO_BATT_VOLT = 784,
        GPIO_CHARGE_STATE = 785,
        GPIO_CHARGE_CURRENT = 786,
        GPIO_ADC_CH3 = 816,
        GPIO_ADC_CH4 = 832,
        GPIO_FRQ_CH0 = 848,
        GPIO_FRQ_CH1 = 864,
        GPIO_FRQ_CH2 = 880,
        LIS331DL_ACC_X = 1040,
        LIS331DL_ACC_Y = 1041,
        LIS331DL_ACC_Z = 1042,
        DW1000_RANGE = 1296,
        DW1000_DECA_STATS = 1297,
        DW1000_TOA = 1298,
        DW1000_TDOA = 1299,
        DW1000_TDOA_AVG = 1300,
        DW1000_3DPOSITION = 1301,
        DW1000_3DPOSITION_MEDIAN = 1302,
        DW1000_TOA_PAYLOAD = 1306,
        DW1000_NETWORK_STATS = 1312,
        DW1000_3DPOSITION_REF1 = 1313,
        DW1000_3DPOSITION_REF2 = 1314,
        DW1000_3DPOSITION_REF3 = 1315,
        DW1000_3DPOSITION_REF4 = 1316,
        DW1000_3DPOSITION_REF5 = 1317,
        DW1000_3DPOSITION_REF6 = 1318,
        DW1000_3DPOSITION_MEDIAN_REF1 = 1319,
        DW1000_3DPOSITION_MEDIAN_REF2 = 1320,
        DW1000_3DPOSITION_MEDIAN_REF3 = 1321,
        DW1000_3DPOSITION_MEDIAN_REF4 = 1328,
        DW1000_3DPOSITION_MEDIAN_REF5 = 1329,
        DW1000_3DPOSITION_MEDIAN_REF6 = 1330,
        DW1000_SPEED = 1331,
        DW1000_SPRINTS = 1332,
        DW1000_3DPOSITION_MEDIAN_ALL_REF = 1333,
        DW1000_3DPOSITION_SMOOTH_MEDIAN = 1334,
        DW1000_3DPOSITION_SMOOTH_MEDIAN_AVG = 1335,
        BLE_HEARTRATE = 1552,
        BLE_RR_INTERVAL = 1553,
        W40_BED_SENSOR_TRACK_RAW = 1792,
        W40_BED_SENSOR_TRACK = 1793,
        W40_POSITION = 1794,
        W40_POSITION_MEAN = 1795,
        W40_POSITION_VARIANCE = 1796,
        W40_TOTAL_FORCE = 1797,
        W40_FORCE_MEAN = 1798,
        W40_FORCE_VARIANCE = 1799,
        W40_POSITION_MEAN_60s = 1800,
        W40_POSITION_VARIANCE_60s = 1801,
        W40_FORCE_MEAN_60s = 1802,
        W40_FORCE_VARIANCE_60s = 1803,
        W40_STATE_GREEN = 1804,
        W40_STATE_ORANGE = 1805,
        W40_STATE_RED = 1806,
        W40_STATE = 1807,
        W40_STATE_BED_EMPTY = 1808,
        W40_MICROACTIVITY_60s = 1818,
        W40_MICROACTIVITY_15min = 1819,
        W40_RELEVANT_MOVEMENTS = 1820,
        W40_IRRELEVANT_MOVEMENTS = 1821,
        W40_STATE_SYSTEM_ERROR = 1822,
        W40_SUMMARY_1s = 2016,
        W40_SUMMARY_60s = 2017,
        USER_TAG_ONE = 2049,
        USER_TAG_ONE_STAT = 2050,
        USER_TIMESTAMP = 2051,
        CC_ECG_CHANNEL_1 = 2305,
        CC_ECG_CHANNEL_2 = 2306,
        CC_ECG_CHANNEL_3 = 2307,
        CC_ECG_CHANNEL_4 = 2308,
        CC_ECG_CHANNEL_5 = 2309,
        CC_ECG_CHANNEL_6 = 2310,
        CC_ECG_CHANNEL_7 = 2311,
        CC_ECG_CHANNEL_8 = 2312,
        CC_ECG_CHANNEL_9 = 2313,
        MOBILE_ACC_X = 2576,
        MOBILE_ACC_Y = 2577,
        MOBILE_ACC_Z = 2578,
        MOBILE_ACC_VEC = 2579,
        MOBILE_GYR_X = 2592,
        MOBILE_GYR_Y = 2593,
        MOBILE_GYR_Z = 2594,
        MOBILE_MAG_X = 2608,
        MOBILE_MAG_Y = 2609,
        MOBILE_MAG_Z = 2610,
        MOBILE_GPS_LONG = 2624,
        MOBILE_GPS_LAT = 2625,
        MOBILE_GPS_SPEED = 2626,
        MOBILE_GPS_ALTITUDE = 2627,
        MOBILE_HR = 2640,
        DSP_CHANNEL0 = 32769,
        DSP_CHANNEL1 = 32770,
        DSP_CHANNEL2 = 32771,
        DSP_SQUAT_JUMP_TIME = 32772,
        DSP_SQUAT_JUMP_STATE = 32773,
        DSP_GROUND_CONTACT_TIME = 32788,
        DSP_GROUND_CONTACT_STATE = 32789,
        DSP_GROUND_CONTACT_TIME_TIME = 32790,
        DSP_STRIDE_LENGTH = 32791,
        DSP_STRIDE_LENGTH_LEFT = 32792,
        DSP_STRIDE_LENGTH_RIGHT = 32793,
        DSP_STRIDE_LENGTH_UNITED = 32794,
        DSP_SPLIT_BASED_AVERAGES = 32795,
        DSP_GROUND_CONTACT_TOE_OFF = 32801,
        DSP_GROUND_CONTACT_IMPACT = 32802,
        DSP_GROUND_CONTACT_TIME_LEFT = 32803,
        DSP_GROUND_CONTACT_TIME_RIGHT = 32804,
        DSP_GROUND_CONTACT_TIME_V2 = 32805,
        DSP_GROUND_CONTACT_STATE_V2 = 32806,
        DSP_GROUND_CONTACT_TIME_TIME_V2 = 32807,
        DSP_GROUND_CONTACT_TIME_LEFT_V2 = 32808,
        DSP_GROUND_CONTACT_TIME_RIGHT_V2 = 32809,
        DSP_STRIDE_RATE = 32810,
        DSP_STRIDE_RATE_FILTERED = 32811,
        DSP_FLIGHT_TIME = 32812,
        DSP_FLIGHT_TIME_FILTERED = 32813,
        DSP_CADENCE = 32816,
        DSP_TORQUE = 32817,
        DSP_SPEED = 32818,
        DSP_POWER = 32819,
        DSP_POWER_AVG_PER_ROT = 32820,
        DSP_POWER_AVG_PER_HALF_ROT = 32821,
        DSP_HALF_ROT_NUMBER = 32822,
        DSP_CADENCE_INTERPOL = 32823,
        DSP_POWER_INTERPOL = 32824,
        DSP_SPEED_INTERPOL = 32825,
        DSP_ANGLE_ABS = 32826,
        MAG_X_COMP = 32832,
        MAG_Y_COMP = 32833,
        MAG_Z_COMP = 32834,
        MAG_X_IDEAL = 32835,
        MAG_Y_IDEAL = 32836,
        MAG_Z_IDEAL = 32837,
        ACC_X_EARTH_REF = 32838,
        ACC_Y_EARTH_REF = 32839,
        ACC_Z_EARTH_REF = 32840,
        GYR_X_EARTH_REF = 32841,
        GYR_Y_EARTH_REF = 32848,
        GYR_Z_EARTH_REF = 32849,
        MAG_X_EARTH_REF = 32850,
        MAG_Y_EARTH_REF = 32851,
        MAG_Z_EARTH_REF = 32852,
        MAG_EARTH_ANGLE = 32853,
        FOOTBALL_BALL_CONTACT_INDEX = 32854,
        RUNNING_SPEED_ESTIMATION = 32855,
        RUNNING_SPEED_ESTIMATION_RAW = 32856,
        FOOTBALL_BALL_CONTACT_UNIFY = 32857,
        FOOTBALL_BALL_CONTACT_UNIFY_PLAYER = 32858,
        FOOTBALL_PASSES = 32859,
        DSP_GONIO_FOOT = 32864,
        DSP_GONIO_KNEE = 32865,
        DSP_GONIO_X = 32866,
        DSP_GONIO_VEC = 32867,
        DSP_GONIO_Y = 32868,
        DSP_GONIO_PITCH = 32869,
        DSP_GONIO_YAW = 32870,
        DSP_GONIO_ROLL = 32871,
        DSP_GYR_X_COMP = 32872,
        DSP_GYR_Y_COMP = 32873,
        DSP_GYR_Z_COMP = 32874,
        DSP_TEST = 32928,
        DSP_QUAT_MADGWICK = 32976,
        DSP_QUAT_MAHONY = 32977,
        DSP_VEC_MAG_ACC = 32978,
        DSP_VEC_MAG_MAGNETOMETER = 32979,
        DSP_VEC_MAG_COMP_MAGNETOMETER = 32980,
        DSP_ABOVE_SEA_LEVEL = 32981,
        DSP_ALTITUDE_DIFF = 32982,
    };
    Q_ENUM(TrackIDs)

    enum GonioVectorColumn {
        AlphaFootCol = 0,
        AlphaShinCol = 1,
        AlphaUpperLegCol = 2,
        AlphaDiffFootShinCol = 3,
        AlphaDiffShinUpperLeg = 4,
        QuatFootWCol = 5,
        QuatFootXCol = 6,
        QuatFootYCol = 7,
        QuatFootZCol = 8,
        QuatShinWCol = 9,
        QuatShinXCol = 10,
        QuatShinYCol = 11,
        QuatShinZCol = 12,
        QuatUpperLegWCol = 13,
        QuatUpperLegXCol = 14,
        QuatUpperLegYCol = 15,
        QuatUpperLegZCol = 16
    };
    Q_ENUM(GonioVectorColumn)

    enum SamplingMode {
        MODE_LOSPEED_LORANGE = 0,
        MODE_HISPEED_LORANGE = 1,
        MODE_LOSPEED_HIRANGE = 2,
        MODE_MPUFUSION_6AXIS = 3,
        MODE_HISPEED_HIRANGE = 4,
        MODE_MPLFUSION_9AXIS = 5,
        MODE_CUSTOMSPEED_HIRANGE = 6
    };
    Q_ENUM(SamplingMode)

    enum SearchDirection { SEARCH_BACKWARD = 0, SEARCH_FORWARD = 1 };
    Q_ENUM(SearchDirection)

    // A plain track: every field zero or empty, no catalogue entry applied.
    explicit Track(QObject *parent = nullptr);
    ~Track() override;

    // A new track of that type with its catalogue entry applied (a
    // SquatJumpTrack for DSP_SQUAT_JUMP_TIME). Only TrackFactory calls it.
    static Track *instantiateTrack(quint16 trackId);
    static TrackTypeInfo getTrackTypeInfo(quint16 trackId);
    static QString getTrackNameById(quint16 trackId);

    // ---- Storable ----
    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;
    bool loadFromFile(const QString &path, bool inPlace) override;

    // The value to store for a scalar parsed from device bytes (a plain track stores a value above
    // its type's ceiling as the ceiling). A track that changes values here also answers true to
    // transformsScalarValues (batches of tracks that change none skip the call).
    virtual double transformScalarValue(quint32 sampleNumber, double value);
    virtual bool transformsScalarValues() const;

    // ---- Description ----
    void setDeviceSerial(quint64 deviceSerial);
    void setMeasurementId(quint64 measurementId);
    void setDownSampling(quint16 downSampling);
    void setTrackWidth(quint8 trackWidth);
    // Stores the index and applies the scale it selects (accelerometer,
    // gyroscope and fused quaternion channels; others keep their scale).
    void setConfigIndex(quint8 configIndex);

    quint64 getDeviceSerial() const { return m_deviceSerial.load(std::memory_order_relaxed); }
    quint64 getMeasurementId() const { return m_measurementId.load(std::memory_order_relaxed); }
    quint16 getTrackId() const { return quint16(m_trackId.load(std::memory_order_relaxed)); }
    int getSampleKind() const { return m_kind.load(std::memory_order_relaxed); }
    // Whether getStringRepresentation names values of this track at all (its type's values are
    // activity classes).
    bool hasStringRepresentation() const;
    QString getName() const;
    QString getShortName() const;
    QString getUnit() const;
    quint16 getDownSampling() const;
    // For a vector track the sum of its column widths (modulo 256).
    quint8 getTrackWidth() const;
    quint8 getConfigIndex() const;
    bool isSigned() const;
    double getScale() const;
    quint8 getNumberOfColumns() const;
    QVector<TrackColumnInfo> getColumns() const;
    QString getColumnName(int column) const;
    QString getColumnUnit(quint8 column) const;
    int getMaxSampleDistance() const;
    // Folder the measurement folders of this track lie in (empty: the
    // session's data folder). Lets a producer build a track apart from the
    // stored one and move it into place when complete.
    void setDataRoot(const QString &root);
    QString dataRoot() const;
    // The root set with setDataRoot (empty when the track follows the session).
    QString explicitDataRoot() const;
    // The folder of the track's chunk files.
    QString chunkFolder() const;
    quint32 getMinSampleNumber();
    quint32 getMaxSampleNumber();

    // ---- Appending ----
    void addScalarSample(quint32 sample, double value);
    // Many scalars under one lock (processing stages, bulk producers).
    void addScalarSamples(const quint32 *samples, const double *values, int count);
    void addVectorSample(quint32 sample, const QList<double> &values);
    // Many vectors of `columns` values each (row after row in values) under one lock.
    void addVectorSamples(const quint32 *samples, const double *values, int columns, int count);
    void setVectorSampleColumn(quint32 sample, quint8 column, double value);
    // A test seam: called as a reader enters storeSamples, requestData, readScalarRange,
    // getVariantMapSamplePairs or a walk, before it touches the track, so a test can hold it there
    // while the track is released. Null in the application.
    using ReaderHook = void (*)(const Track *track);
    static void setReaderHook(ReaderHook hook);
    // Calls the hook (if set) for track.
    static void enterReaderHook(const Track *track);
    // SampleSink: samples of this track decoded from a page or stream packet.
    void storeSamples(const QByteArray &data, int width, const quint32 *sampleNumbers, const int *offsets,
                      int count) override;

    // The newest vector sample, when the chunk that holds it is in memory; false otherwise, and
    // nothing is read from disk (for readers in the GUI thread, which rather look again later).
    bool newestVectorSampleInMemory(quint32 *sampleNumber, QList<double> *values);

    // ---- Chunk use ----
    void requestData(quint32 start, quint32 end);
    void releaseData(quint32 start, quint32 end);
    // Saves the track and its chunks, releases all data and closes the write
    // chunk. True only when the track file and every unsaved chunk were written.
    bool saveAndReleaseAll();
    // The chunks with unsaved samples and the track's own record, written into batch (see
    // SaveBatch); they are on disk once the caller has committed it. False when any could not be
    // written; those stay unsaved.
    bool saveInto(SaveBatch &batch);
    // Lets go of every chunk's samples and closes the write chunk, as saveAndReleaseAll does once
    // saved; chunks with unsaved samples are saved before they go.
    void releaseAll();
    // For producers that write many chunks in one go (processing stages): while a batch is set,
    // the full chunks that appends close are written into it rather than saved one by one, and stay
    // in memory until commitSaveBatch() has put their files in place. Null: every save is its own.
    void setSaveBatch(SaveBatch *batch);
    // Commits the batch set by setSaveBatch once it holds at least atLeastBytes; true when there was
    // nothing to commit or all is in place.
    bool commitSaveBatch(qint64 atLeastBytes = 0);
    // Called by the chunk registry: frees the chunk's samples unless in use.
    void releaseChunk(TrackChunk *chunk);
    // For producers that write a long recording once and do not read it back meanwhile (uploads):
    // a write chunk that is full and saved leaves memory at once instead of waiting for the
    // registry, so memory stays bounded however fast the samples come.
    void setReleaseFullChunksOnceSaved(bool release) { m_releaseFullChunksOnceSaved.store(release); }
    // The registry's release pass over this track: releases idle chunks
    // (usage 0, idle at least idleLimitMs), lowest sample numbers first, while
    // at least `keep` + 1 chunks are loaded. allowed() is asked before the
    // first release. Returns the number released.
    int releaseIdleChunks(qint64 idleLimitMs, int keep, const std::function<bool()> &allowed);
    void lockChunkListMutex(const char *operationName);
    void unlockChunkListMutex();
    // The writer of the samples of the next chunk index that is free on disk.
    int nextChunkIndex();

    // ---- Sample access ----
    // A scalar by number: the exact sample, else the nearest one in the given
    // direction closer than maxSampleDistance. Flag and number pointers may be null.
    double getScalarSample(quint32 sampleNumber, bool *exactSampleFound = nullptr,
                           bool *inexactSampleFound = nullptr, quint32 maxSampleDistance = 0xFFFFFFFFu,
                           SearchDirection direction = SEARCH_BACKWARD, quint32 *foundSample = nullptr);
    QList<double> getVectorSample(quint32 sampleNumber, bool *exactSampleFound, bool *inexactSampleFound,
                                  quint32 maxSampleDistance, QList<double> defaultValue = QList<double>());
    QPair<QList<quint32>, QList<double>> getScalarSamplePairs(quint32 min, quint32 max);
    // The same samples appended to plain arrays. False when a chunk of the range could not be read
    // (its samples are missing); unread, when given, gets the part of the range each such chunk
    // covers, in order.
    bool readScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers, std::vector<double> &values,
                         QVector<QPair<quint32, quint32>> *unread = nullptr);
    // The same for a reader that walks a long track once: chunks not in memory are read from their
    // files straight into the arrays and not kept loaded (no request or release needed).
    void streamScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                           std::vector<double> &values);
    // What one upward walk over the track (walkScalarRange, walkVectorRange) holds: the chunk file it
    // reads window by window, or a chunk it had to load.
    struct ChunkWalk
    {
        ChunkWalk();
        ~ChunkWalk();
        ChunkWalk(ChunkWalk &&other) noexcept;
        ChunkWalk &operator=(ChunkWalk &&other) noexcept;

        std::unique_ptr<ChunkWindowReader> reader;
        TrackChunk *held = nullptr;
        quint32 heldKey = 0;
        // Why the walk missed samples (empty while every chunk could be read).
        QString error;
    };
    // The same for a reader that walks the track upwards in many small ranges (exports): a chunk
    // whose samples are not in memory is read from its file a range at a time (ChunkWindowReader),
    // so the walk holds a few small buffers whatever the chunks' size, and loads nothing. Chunks
    // that others loaded or write are read where they are. A file only the full reader takes is
    // loaded and held for the next ranges, and let go of before the walk goes on to the next
    // chunk; in an edition that keeps all it loaded every chunk is loaded that way and kept.
    // False when samples of the range could not be read (walk.error says why).
    bool walkScalarRange(quint32 min, quint32 max, std::vector<quint32> &numbers, std::vector<double> &values,
                         ChunkWalk &walk);
    // The same for a vector track: each sample's number, where its values start in `values`, and
    // its values one after the other.
    bool walkVectorRange(quint32 min, quint32 max, std::vector<quint32> &numbers,
                         std::vector<quint32> &starts, std::vector<double> &values, ChunkWalk &walk);
    // Closes the walk's file and lets go of the chunk it still holds.
    void endWalk(ChunkWalk &walk);
    QPair<QList<quint32>, QList<QList<double>>> getVectorSamplePairs(quint32 min, quint32 max);
    // Smallest / largest scalar value in [from, to]; *found false (and NaN) when the range holds none.
    double getMinSampleValue(quint32 from, quint32 to, bool *found);
    double getMaxSampleValue(quint32 from, quint32 to, bool *found);
    void removeSamples(quint32 from, quint32 to);

signals:
    void loadedMeta();
    void loadedTrackFromDisk(Track *track, bool autosave);

public slots:
    // Saves the chunks with unsaved samples, then the track file; false when
    // any of them could not be written (or an id is 0).
    bool saveToDisk() override;
    void parseAndStoreSample(quint32 sampleCounter, QByteArray data, quint64 &offset);
    void AddVariantMapSample(quint32 sampleNumber, QVariantMap value);
    QVariantMap getVariantMapSample(quint32 sampleNumber, bool *exactsampleFound, bool *inexactsampleFound,
                                    quint32 maxSampleDistance, QVariantMap result);
    QPair<QList<quint32>, QList<QVariantMap>> getVariantMapSamplePairs(quint32 minSample = 0,
                                                                       quint32 maxSample = 4294967295u);
    QList<quint32> getSampleNumbers(quint32 minSample = 0, quint32 maxSample = 4294967295u);
    quint32 getNumberOfSamples();
    quint32 currentSamplesLoaded();
    // NaN when the range holds no sample.
    double getMaxSampleValue(quint32 from = 0, quint32 to = 4294967295u);
    double getMinSampleValue(quint32 from = 0, quint32 to = 4294967295u);
    QString getStringRepresentation(double value);
    void removeSample(quint32 sampleNumber);
    void clearSamples();
    QList<TrackChunk *> getTrackChunks();
    void startNewChunk();
    void requestOrReleaseData(quint32 startSample, quint32 endSample, bool request);
    QMap<quint32, TrackChunk *> getLoadedTrackChunks();
    void registerLoadedChunk(TrackChunk *chunk);
    void unregisterLoadedChunk(TrackChunk *chunk);
    void unregisterChunk(TrackChunk *chunk);
    void AddTrackChunk(TrackChunk *chunk);
    void lockChunkRelease();
    void unlockChunkRelease();
    quint32 getChunkReleaseLockCount();
    // For callers that hold the lock across several calls (processing).
    ChunkListMutex *getChunkListMutex();
    // Saves what is unsaved and drops every chunk from memory; false when some samples could not
    // be saved (they are dropped too).
    bool unloadData();
    quint32 getMaxNumberOfSamplesPerChunk();

public:
    // ---- For TrackChunk and the track list reader ----
    // Whether chunk is the one the chunk map keeps under key.
    bool isChunkKeyedAt(quint32 key, const TrackChunk *chunk);
    bool isChunkLoadedAt(quint32 key, const TrackChunk *chunk);
    // Reads one track record (the "kqst" fields) into this track, applying
    // the catalogue; the caller holds the chunk-list lock. Stored ids must
    // match ids this track already has.
    bool readRecord(QDataStream &stream, qint64 *version);
    // Enters the chunk files of the track's chunk folder, header only.
    void scanChunkFolder();

private:
    void announceLoaded(Storable *loaded) override;
    void applyTrackTypeInfo(const TrackTypeInfo &info);
    template <typename AddFunction>
    void appendLocked(quint32 sampleNumber, AddFunction add);
    TrackChunk *chunkForAppend(quint32 sampleNumber);
    TrackChunk *splitChunk(TrackChunk *full, quint32 sampleNumber);
    TrackChunk *createChunk(bool openForWriting);
    void registerWriteChunk(TrackChunk *chunk);
    void parseSampleLocked(quint32 sampleCounter, const QByteArray &data, quint64 &offset);
    void parseVectorLocked(quint32 sampleCounter, const QByteArray &data, quint64 &offset);
    // Bytes of one device sample when the batch decoder can read this track's samples, else 0.
    qsizetype batchSampleBytesLocked() const;
    // Decodes samples whose bytes all lie in data into m_runValues, row by row; returns the
    // values per sample.
    int decodeBatchLocked(const QByteArray &data, const quint32 *numbers, const int *offsets, int count);
    // Appends decoded samples (numbers ascending as a rule); runs above the write chunk's last
    // number go in bulk, anything else sample by sample.
    void appendDecodedLocked(const quint32 *numbers, const double *values, int columns, int count);
    // The walks of both kinds: readWindow(chunk, reader) reads a chunk's file window,
    // readLoaded(chunk) the samples of a chunk in memory (loading it when needed).
    template <typename ReadWindow, typename ReadLoaded>
    bool walkRange(quint32 min, quint32 max, ChunkWalk &walk, ReadWindow readWindow, ReadLoaded readLoaded);
    // Lets go of the chunk a walk loaded (the caller holds the chunk-list lock).
    void releaseWalkChunk(ChunkWalk &walk);
    TrackChunk *chunkForLookup(quint32 sampleNumber, bool withinLastChunk);
    // The chunks that can hold numbers of [min, max], in key order.
    QList<TrackChunk *> chunksForRange(quint32 min, quint32 max);
    // Into batch when given, else each chunk saved on its own.
    bool saveUnsavedChunks(SaveBatch *batch = nullptr);
    void deleteAllChunks();
    bool idsAreSet(const char *operation);

    mutable ChunkListMutex m_chunkListMutex;
    std::atomic<quint64> m_deviceSerial{0};
    std::atomic<quint64> m_measurementId{0};
    std::atomic<int> m_kind{SampleScalar};
    std::atomic<int> m_trackId{0};
    // Description: under the chunk-list lock.
    quint16 m_downSampling = 0;
    bool m_signed = false;
    quint8 m_trackWidth = 0;
    quint8 m_configIndex = 0;
    double m_scale = 0.0;
    QString m_dataRoot;
    QString m_unit;
    QString m_longName;
    QString m_shortName;
    quint32 m_maxSamplesPerChunk = 0;
    QVector<TrackColumnInfo> m_columns;
    int m_maxSampleDistance = 0;
    // From the catalogue entry; read without the lock by the parsers and the exporter.
    std::atomic<double> m_valueCeiling{std::numeric_limits<double>::infinity()};
    std::atomic<bool> m_valuesAreActivityClasses{false};
    // Chunks: under the chunk-list lock.
    QMap<quint32, TrackChunk *> m_chunks;
    QMap<quint32, TrackChunk *> m_loadedChunks;
    TrackChunk *m_writeChunk = nullptr;
    int m_nextChunkIndex = 0;
    // Chunks taken out of the maps (duplicates met by a folder scan, chunks
    // emptied by removals): callers may still hold them, so they go with the track.
    QList<TrackChunk *> m_retiredChunks;
    std::atomic<int> m_chunkReleaseLockCount{0};
    std::atomic<bool> m_releaseFullChunksOnceSaved{false};
    SaveBatch *m_saveBatch = nullptr; // under the chunk-list lock
    // Decoding scratch of storeSamples (under the chunk-list lock).
    std::vector<double> m_runValues;
    std::vector<quint32> m_runNumbers;
    std::vector<int> m_runOffsets;
};

Q_DECLARE_METATYPE(Track *)

// The stream reader of old track-list files, whose tracks are embedded: a
// track made by the factory, read like a track file.
QDataStream &operator>>(QDataStream &stream, Track *&track);
