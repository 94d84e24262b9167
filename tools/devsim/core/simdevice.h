#pragma once

#include "simfault.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>

#include <array>
#include <functional>

namespace devsim {

class DevicePipe;

// What a simulated device is when it starts.
struct SimDeviceConfig
{
    quint64 serial = 0;                          // 0: drawn from the simulator's seed
    QByteArray firmwareRevision = "190611120000"; // 12 digits, YYMMDDhhmmss
    QByteArray variant = "V8RU";                 // the VELOR edition's firmware variant
    quint16 batteryMillivolts = 3950;
    bool charging = false;
    quint8 chargingCurrent = 0;
    quint64 features = 0;
    quint64 btAddress = 0; // 0: drawn from the seed
    quint8 state = 2;      // idle
    quint32 lastAddress = 0;
    quint64 decaEui = 0;
    quint64 decaNid = 0;
    quint8 connectedInterfaces = 0x01;
};

// One track a set-up added, as the device stores it.
struct SimTrack
{
    quint64 serial = 0;
    quint16 trackId = 0;
    quint16 downSampling = 0;
    quint8 visible = 0;
    quint8 configId = 0;
};

// The device's state: what it was configured with (and answers queries
// from) plus everything the commands set.
struct SimDeviceState : SimDeviceConfig
{
    quint64 measurementId = 0;
    quint32 colour = 0; // 0xRRGGBB
    quint16 baseFrequency = 0;
    quint16 powerManager = 0;
    qint32 time = 0;
    qint32 recordingStart = 0;
    qint32 recordingStop = 0;
    quint64 btleAddress = 0;
    std::array<quint8, 4> hrTimes{};
    quint8 idleOffTime = 0;
    qint32 inactivityValue = 0;
    qint32 motionIrq = 0;
    QList<SimTrack> tracks;
    int settingsStored = 0;
    int measurementsDeleted = 0;
    int rebootCount = 0;
    int lastRebootMode = -1;
    bool poweredOff = false;
    int streamPings = 0;
    bool btleScanning = false;

    // The 16-byte firmware answer: revision then variant.
    QByteArray firmwareText() const;
};

// A request the device received, as it read it.
struct ReceivedFrame
{
    quint8 number = 0;
    QByteArray tag;
    QByteArray payload;
    QByteArray raw;  // the frame's bytes from "<msg>" through "</msg>\r\n"
    int attempt = 1; // 2 and more: the same frame again (a resend)
    bool faulted = false;
};

// One answer frame of a reply; numberOffset is added to the request's number
// (a device that answers one request with several frames numbers them on).
struct AnswerFrame
{
    int numberOffset = 0;
    QByteArray tag;
    QByteArray payload;
};

struct Request
{
    quint8 number = 0;
    QByteArray tag;
    QByteArray payload;
};

using Reply = QList<AnswerFrame>;

// A sensor device as its firmware implements the protocol: it cuts the
// host's bytes into requests by their tag, applies commands to its state,
// answers queries, refuses unknown tags and wrong payload lengths with
// "<NOK>" and a result code, and can be told to misbehave (Fault). It speaks
// through a DevicePipe, so the same device serves every front end.
class SimDevice : public QObject
{
    Q_OBJECT
public:
    // Result codes the device sends with "<NOK>".
    static constexpr qint8 ErrorAlreadyRecording = -1;
    static constexpr qint8 ErrorCommandNotImplemented = -9;
    static constexpr qint8 ErrorIncorrectArgumentLength = -14;
    static constexpr qint8 ErrorMessageNotUnderstood = -21;
    // Longest tag the device reads before it gives a frame up.
    static constexpr int MaxTagLength = 40;
    // Bytes the device buffers without a complete request.
    static constexpr int InputLimit = 64 * 1024;

    using Handler = std::function<Reply(SimDevice &device, const Request &request)>;

    SimDevice(const SimDeviceConfig &config, quint64 seed, QObject *parent = nullptr);
    ~SimDevice() override;

    quint64 serial() const { return m_state.serial; }
    const SimDeviceState &state() const { return m_state; }
    SimDeviceState &mutableState() { return m_state; }

    // The link to the host; null: the device is unplugged and its answers go nowhere.
    void setPipe(DevicePipe *pipe) { m_pipe = pipe; }
    DevicePipe *pipe() const { return m_pipe; }

    // Bytes from the host, in any chunking.
    void receiveFromHost(const QByteArray &bytes);
    // While set, the host's bytes go to the hook instead of the protocol (a
    // device waiting in its USB bootloader).
    void setInputHook(std::function<void(const QByteArray &)> hook) { m_inputHook = std::move(hook); }
    // Bytes the device sends unframed (the live stream).
    void sendRaw(const QByteArray &bytes);

    void setFault(const Fault &fault) { m_fault = fault; }
    void clearFault() { m_fault = Fault(); }
    Fault fault() const { return m_fault; }

    QList<ReceivedFrame> receivedFrames() const { return m_log; }
    void clearLog() { m_log.clear(); }

    // What the device does with a resend of the request it carried out last
    // (the same frame again: same number, same bytes).
    enum class OnResend
    {
        Replay,  // answers it as before without carrying it out again
        RunAgain // carries it out again (a read that may have lost frames on the way)
    };
    // Registers (or replaces) a command. payloadLength -1: any length, the
    // request ends at the first end marker.
    void registerCommand(const QByteArray &tag, int payloadLength, Handler handler,
                         OnResend onResend = OnResend::Replay);
    bool knowsCommand(const QByteArray &tag) const { return m_commands.contains(tag); }

    QRandomGenerator &random() { return m_random; }

    static Reply ok();
    static Reply answer(const QByteArray &tag, const QByteArray &payload);
    static Reply nok(qint8 code);

signals:
    void requestReceived(const devsim::ReceivedFrame &frame);
    void poweredOff();

private:
    struct Command
    {
        int payloadLength = 0;
        Handler handler;
        OnResend onResend = OnResend::Replay;
    };

    void registerBuiltInCommands();
    bool cutOneRequest();
    void handleRequest(const QByteArray &raw, quint8 number, const QByteArray &tag, const QByteArray &payload,
                       qint8 refusal);
    QByteArray encode(quint8 number, const Reply &reply, bool wrongNumber, bool wrongLength) const;
    void deliver(const QByteArray &bytes, const Fault &fault, bool faulted);
    void writePieces(QList<QByteArray> pieces, int gapMs);
    void write(const QByteArray &bytes);

    SimDeviceState m_state;
    QHash<QByteArray, Command> m_commands;
    QByteArray m_input;
    DevicePipe *m_pipe = nullptr;
    Fault m_fault;
    QList<ReceivedFrame> m_log;
    QByteArray m_lastRequest;
    int m_attempt = 0;
    // The answer to m_lastRequest once it was carried out, for its resends.
    bool m_lastCarriedOut = false;
    Reply m_lastReply;
    QRandomGenerator m_random;
    std::function<void(const QByteArray &)> m_inputHook;
};

} // namespace devsim
