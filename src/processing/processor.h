#pragma once

#include "track.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSemaphore>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class Kit;
class Measurement;
class TrackList;

// One item of a kit's progress: a label and its percent done.
struct ProgressEntry
{
    QString label;
    quint8 percent = 0;
    bool operator==(const ProgressEntry &other) const
    {
        return label == other.label && percent == other.percent;
    }
};

// The base of every processing stage. A stage is configured by string-keyed attributes, works on one
// measurement, reads and writes its tracks window by window (the track routines, processorroutines.cpp)
// and reports per-kit progress to the screens every 250 ms. A processor belongs to the GUI thread (its
// timers and slots run there); its runs execute on threads of the global thread pool, started through
// runInPool, which also tells when the last run of the processor has ended (runsEnded).
class Processor : public QObject
{
    Q_OBJECT
public:
    enum QuaternionAlgo
    {
        QUAT_MADGWICK = 0,
        QUAT_MAHONY = 1
    };
    Q_ENUM(QuaternionAlgo)

    using TrackMap = QMap<int, Track *>;

    explicit Processor(int semaphorePermits = 4, QObject *parent = nullptr);
    ~Processor() override;

    // ---- Stage operations (the base does nothing unless said) ----
    virtual void startProcessing();
    virtual void prepareProcessing();
    // Sets the abort flag.
    virtual void abort();
    virtual QString getName();
    virtual QString getGroup();
    virtual void setAttributes(const QMap<QString, QVariant> &attributes);
    // Measurement, abort flag, counts and progress lists back to their start; attributes stay.
    virtual void reset();
    virtual void scheduleKits(bool force);
    virtual void startProcessKit(bool force, QString kitIdHex);
    virtual bool calcVecMagAccelerometer(quint64 serial, Kit *kit);
    // The attribute "deviceSerial" when set, else the measurement's devices; without 0 and 0x123.
    virtual QList<quint64> getDevicesToProcess();

    // ---- Configuration ----
    void setAttribute(const QString &key, const QVariant &value);
    QVariant getAttribute(const QString &key) const;
    QMap<QString, QVariant> getAttributes() const;
    void addMeasurement(Measurement *measurement);
    Measurement *measurement() const { return m_measurement.load(); }
    bool isLiveMode() const { return m_liveMode.load(); }
    quint32 dataWindowLength() const { return m_dataWindowLength; }

    // ---- Abort ----
    // True while no abort was requested and the calling run's data was not withdrawn.
    bool checkAbort();
    bool isAborted() const { return m_abort.load(); }
    // A new run starts unaborted (the controller reuses processors).
    void clearAbort()
    {
        m_abort.store(false);
        m_withdrawn.store(false);
        m_withdrawReported.store(false);
    }
    // A run of this processor lost its data to a release since the last start: its outcome is a
    // failure, whatever else it reports.
    bool wasWithdrawn() const { return m_withdrawn.load(); }
    // What the user reads then.
    static QString withdrawnMessage();
    // What the user reads when a run ended by an abort.
    virtual QString abortedMessage() const;

    // While it lives, the window-by-window reads of the calling thread stop as soon as the processor
    // is aborted, as they stop when the run's data is withdrawn: a stage that keeps its results
    // apart until it has succeeded (see ResultStaging) ends within a window instead of at its next
    // step. Stages that write in place do not use it: their step runs to its end.
    class AbortableReads
    {
    public:
        explicit AbortableReads(const Processor &processor);
        ~AbortableReads();
        AbortableReads(const AbortableReads &) = delete;
        AbortableReads &operator=(const AbortableReads &) = delete;

    private:
        const Processor *m_outer;
    };
    // The reads of the calling thread are to stop: its run's data was withdrawn or, within
    // AbortableReads, its processor was aborted.
    static bool readsStopped();

    // ---- Shared state of a run's kits ----
    QSemaphore &processingSemaphore() { return m_semaphore; }
    // Held by a stage for a whole run, so two runs of one processor do not overlap.
    std::mutex &runMutex() { return m_runMutex; }
    std::atomic<qint16> &pendingCount() { return m_pendingCount; }
    std::atomic<qint16> &runCount() { return m_runCount; }
    // Kits of the run that ended without being processed (aborted, failed): the reports count them
    // as done with, not as processed.
    std::atomic<qint16> &unprocessedCount() { return m_unprocessedCount; }
    std::atomic<quint8> &scheduledFlag() { return m_scheduled; }

    // ---- Progress (any thread) ----
    static QString progressKey(quint64 serial, int trackId, int subIndex);
    void registerProgress(Kit *kit, const QString &label);
    void setProgress(Kit *kit, const QString &label, int percent);
    bool isReportingProgress() const { return m_progressTimer.isActive(); }
    // A stage that has finished a kit drops its items.
    void removeKitProgress(Kit *kit);
    QList<ProgressEntry> progressOf(Kit *kit) const;
    // The end-of-run report; its signals leave from the processor's thread. A run whose results
    // could not all be stored is reported as failed.
    void finishProcessing();

    // Tracks a run made and no longer needs (any thread): deleted in their own thread once this
    // processor's thread has taken them, ordered after what the run did to them.
    void disposeTracks(const QList<Track *> &tracks);

    // ---- Runs ----
    // Runs work as a task of the global thread pool, counted as a run of this processor. Callable from
    // any thread (a stage that schedules kits starts its own tasks through it).
    QFuture<void> runInPool(std::function<void()> work);
    // No run in progress and not live: the processor may be deleted.
    bool isIdle() const;
    // Blocks until no run of this processor is in progress.
    void waitForRuns();

    // ---- Track routines (processorroutines.cpp) ----
    void CopyTrack(quint64 serialIn, int trackIn, quint64 serialOut, int trackOut);
    void SumTrack(quint64 serialIn, const QList<Track::TrackIDs> &inputs, quint64 serialOut, int trackOut);
    void CopyTrackAtSampleNumbers(quint64 serialIn, int valueTrack, int sampleNumberTrack, quint64 serialOut,
                                  int trackOut);
    double calcAverage(Track *track, quint32 first, quint32 last, int *count = nullptr);
    bool calcVecMagFast(quint64 serial, int xTrack, int yTrack, int zTrack, int outTrack, Kit *kit);
    bool calcVecMagMagnetometer(quint64 serial);
    bool calcAccEarthReference(quint64 serial);
    bool calcMagEarthReference(quint64 serial);
    bool calcMagEarthAngle(quint64 serial, Kit *kit);
    void downSample(Kit *kit, quint64 serial, const QList<quint32> &targetSamples, int outTrack, int inTrack,
                    int mode, int gate, quint8 outColumn, double factor, quint8 inColumn, bool save);
    void runningMedian(quint64 serial, int inTrack, int outTrack, quint32 window);
    bool runningAverage(quint64 serial, int inTrack, int outTrack, quint32 gap, int window, int type,
                        int step);
    QList<quint32> unionOfSampleNumbers(const QList<Track *> &tracks, quint32 first, quint32 last);
    TrackMap addOutputTracks(quint64 serial, const QList<int> &ids, const QString &caller, bool *ok);
    TrackMap getInputTracks(quint64 serial, const QList<int> &ids, const QString &caller, bool *ok);
    void clearOutputTracks(const TrackMap &outputs);
    // Saves and lets go of the outputs; false when any could not be stored.
    bool finishOutputTracks(const TrackMap &outputs);
    static void requestTracksData(const QList<Track *> &tracks, quint32 first, quint32 last);
    static void releaseTracksData(const QList<Track *> &tracks, quint32 first, quint32 last);
    void requestDeviceTracksData(quint64 serial, const QList<int> &ids, quint32 first, quint32 last);

    // The serial's track of that id, or null (never created).
    Track *findTrack(quint64 serial, int trackId);
    // The serial's list (made when missing and make is set), or null; in a run, as its lease holds it
    // (see RunLease), so null once the run was withdrawn.
    TrackList *trackList(quint64 serial, bool make);
    // A new empty track of that id in the serial's list, in place of (and with the stored samples of)
    // any earlier one, so a repeated run replaces its results.
    Track *replaceTrack(quint64 serial, int trackId);

signals:
    void AllProcessingsDone(Processor *processor);
    void processingStarted();
    void newProcessingState(int kitsProcessed, int kitsTotal, QMap<QString, QString> progressLabels);
    // The last run has ended and live mode is off (delivered on the processor's thread).
    void runsEnded(Processor *processor);

public slots:
    void updateProgress();
    void startGuiUpdate();
    void stopGuiUpdate();
    void timedProcessing();

public:
    Q_INVOKABLE void setLiveMode(bool liveMode);

private:
    Q_INVOKABLE void announceIfIdle();
    Q_INVOKABLE void disposeQueuedTracks();
    Q_INVOKABLE void reportEnd(bool live, bool aborted, int failedSaves, bool withdrawn);
    // Tells the user once per start that the data went while it was processed.
    Q_INVOKABLE void reportWithdrawn();
    // A release withdrew a run's lease (releasing thread, leases locked): flags only.
    void noteWithdrawn(Measurement *measurement, bool closing);
    // The rotation of the earth reference routines: inputs x, y, z and a quaternion track, the chunks of
    // the x input walked, the vector rotated picked from the nearest values by `pick`.
    bool rotateIntoEarthFrame(quint64 serial, const QList<int> &outputs, const QList<int> &inputs,
                              const std::function<void(double, double, double, float *)> &pick,
                              const QString &caller);
    void noteRunEnded();
    // Kits of the run processed so far.
    int processedCount() const;

    QSemaphore m_semaphore;
    std::atomic<bool> m_abort{false};
    // Saves of results that failed in the runs since the last end-of-run report (see SaveTally).
    std::atomic<int> m_failedSaves{0};
    std::atomic<bool> m_withdrawn{false};
    std::atomic<bool> m_withdrawReported{false};
    QTimer m_liveTimer;
    // Standard mutexes throughout, so the race checker sees them (Qt's locking is invisible to it).
    mutable std::mutex m_attributeMutex;
    QMap<QString, QVariant> m_attributes;
    std::atomic<bool> m_liveMode{false};
    std::atomic<Measurement *> m_measurement{nullptr};
    const quint32 m_dataWindowLength = 100000;
    QMap<Kit *, QList<ProgressEntry>> m_progress;
    QMap<QString, QString> m_progressLabels;
    std::atomic<qint16> m_pendingCount{0};
    std::atomic<qint16> m_runCount{0};
    std::atomic<qint16> m_unprocessedCount{0};
    std::atomic<quint8> m_scheduled{0};
    QTimer m_progressTimer;
    mutable std::mutex m_progressMutex;
    std::mutex m_runMutex;

    std::mutex m_disposeMutex;
    QList<Track *> m_disposed; // under m_disposeMutex

    // Runs in progress; the live flag tells whether a live tick's run is one of them.
    mutable std::mutex m_runsMutex;
    std::condition_variable m_runsDone;
    int m_activeRuns = 0;
    std::atomic<bool> m_liveRunActive{false};
};

Q_DECLARE_METATYPE(Processor *)
