#pragma once

#include "appcontroller.h"
#include "livesinkgate.h"
#include "livestream.h"
#include "measurement.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <map>
#include <memory>
#include <vector>

class DeviceManager;
class MeasurementController;

// Streams samples from running devices straight into a host measurement. Per device it installs two
// listeners, one for the stream's header (which announces the tracks the measurement controller then
// creates) and one that decodes the packets into those tracks; it tells the device over which link to
// stream, keeps the stream alive with a ping every KeepAliveMs and saves the measurement every SaveMs
// and at the stop. Several devices of one measurement may stream at once; the timers run while at
// least one does. Lives in the GUI thread, which never waits for a save: the measurement's record is
// written by the background writer and its track lists, tracks and chunks in the thread that owns
// them, so a save runs before anything there can delete them.
// The parser writes into the tracks through a gate per device. When the measurement lets go of a
// streaming device's tracks (an upload replaces them, they are unloaded), its announcement closes
// the gate in the releasing thread before the tracks go; the device's stream is then stopped and
// the user told why.
class LiveController : public AppController
{
    Q_OBJECT
public:
    static constexpr int KeepAliveMs = 10000;
    static constexpr int SaveMs = 5000;
    static constexpr int FeatureLiveUsb = 4;
    static constexpr int FeatureLiveBt = 5;
    static constexpr int FeatureStreamTimeout = 25;

    // The processor controller (a layer above) is only kept for the screens;
    // no live operation uses it.
    LiveController(DeviceManager *deviceManager, MeasurementController *measurementController,
                   QObject *processorController = nullptr, QObject *parent = nullptr);
    ~LiveController() override;

    bool isStreaming() const { return !m_streamingDevices.isEmpty(); }
    QSet<quint64> streamingDevices() const { return m_streamingDevices; }
    Measurement *measurement() const { return m_measurement.data(); }
    QTimer *keepAliveTimer() { return &m_keepAliveTimer; }
    QTimer *saveTimer() { return &m_saveTimer; }
    // The device's packet parser while it listens, else null.
    ParseLiveStream *streamParser(quint64 serial);
    // Starts a device's stream like startLiveStream, but its samples continue after those the
    // measurement already holds of the device, for a device that counts each stream from 0 (a
    // second start into the same measurement then adds to it instead of overwriting it).
    void startLiveStreamAfterStored(Measurement *measurement, const QString &device);
    // Saves asked for (periodic ones and those of stops) that have not ended yet.
    int savesRunning() const { return m_savesRunning; }

signals:
    // A save of the streamed data ended; ok only when every file it wrote is stored. atStop: the
    // save of a stop.
    void streamSaved(bool ok, bool atStop);
    // The device's stream was stopped because the measurement let go of its tracks; message says
    // so in the user's words.
    void streamLostItsTracks(quint64 deviceSerial, QString message);

public slots:
    void stopLiveStream(QString device);
    void stopLiveStream();
    void streamStopped(quint64 devSerial);
    void sendStreamKeepAlive();
    void startLiveStream(Measurement *measurement, QString device);
    void startLiveStream(Measurement *measurement);
    void AddLiveTrack(quint64 deviceSerial, quint64 measurementID, quint16 trackID, quint8 dataWidth,
                      quint16 downSampling, quint8 configIndex);
    void saveStreamDataToMeasurement();
    void chooseWifiLivestreamSource(quint64 dev, quint8 connectedInterfaces);

private:
    void setupLiveStreamOnDevice(quint64 serial, int streamTimeout);
    void stopStreamOnDevice(quint64 serial);
    // Hands the device's announced tracks to its packet parser once the header is complete.
    void connectTracks(quint64 serial, quint64 measurementId);
    bool queue(Message *message);
    // Whether the listener is still in the device's listening list, i.e. not yet disposed.
    bool stillListening(quint64 serial, Message *listener);
    // Forgets the device's listeners; removeListeners also takes them out of the listening list.
    void forgetListeners(quint64 serial);
    void removeListeners(quint64 serial);
    void saveInBackground(bool atStop);
    // What took a streaming device's tracks, as far as the stop knows it: a withdrawal of the
    // stream's lease does not say which kind of release made it.
    enum class ReleaseKind
    {
        Unloaded,
        Replaced,
        Released
    };
    // Listens to the release announcements of the measurement streamed into (of no other).
    void followReleases(Measurement *measurement);
    // From the releasing thread: the stop, in this one.
    static void queueReleasedStop(const QPointer<LiveController> &self, quint64 serial, quint64 stream,
                                  ReleaseKind kind);
    // In this thread, once a release closed the device's gate or withdrew the stream's lease.
    void stopReleasedStream(quint64 serial, quint64 stream, ReleaseKind kind);
    void saveEnded(bool ok, bool atStop, const QString &problems);

    DeviceManager *m_devices;
    MeasurementController *m_measurements;
    QObject *m_processorController;
    QPointer<Measurement> m_measurement;
    QSet<quint64> m_streamingDevices;
    // The listeners belong to the listening list, which disposes them (a header once it is done, all
    // of a device when it disconnects); they are deleted in the parsing thread, so a guard that the
    // deletion clears there could be read here half-way through it. Kept are their addresses: a
    // header's until it completes, both until they are removed or their device disconnects; they
    // are read only while the list (changed in this thread) still holds them.
    QMap<quint64, LiveStreamParseHeader *> m_headerParsers;
    QMap<quint64, ParseLiveStream *> m_streamParsers;
    // The devices whose stream continues after their stored samples, and the sinks the parser
    // writes through (the gates, and those that move the stream's numbers on; kept until the
    // device's tracks are connected again: the parser keeps them until it is gone).
    QSet<quint64> m_afterStored;
    std::map<quint64, std::vector<std::unique_ptr<SampleSink>>> m_sinks;
    // Shared with the release announcements, which run in the releasing thread.
    std::shared_ptr<LiveSinkGates> m_gates = std::make_shared<LiveSinkGates>();
    QPointer<Measurement> m_followed;
    // Each start of a device's stream is told apart, so that a release of the tracks of an earlier
    // one does not stop a later one.
    QHash<quint64, quint64> m_streamIds;
    quint64 m_lastStreamId = 0;
    // The header's tracks per device in slot order: id and width of those with a non-zero width.
    QMap<quint64, QVector<QPair<quint16, quint8>>> m_announced;
    QTimer m_keepAliveTimer;
    QTimer m_saveTimer;
    int m_savesRunning = 0;
};
