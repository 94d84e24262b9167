/*
 * Turns the host's byte stream into requests and sends framed answers back, with optional faults
 * on the way. receiveFromHost buffers bytes and calls cutOneRequest until it makes no more
 * progress; each frame it cuts goes to handleRequest, which logs it, picks a fault, a refusal, a
 * replay or the registered handler, and passes the encoded reply to deliver. Handlers work on the
 * shared m_state, while m_lastRequest, m_lastCarriedOut and m_lastReply let a resend be
 * recognised. Delayed and split answers continue on timers, so they need a running event loop.
 */
#include "simdevice.h"

#include "devicepipe.h"
#include "flashimage.h"

#include <QTimer>

namespace devsim {

namespace {

const QByteArray startMarker = QByteArrayLiteral("<msg>");
const QByteArray endMarker = QByteArrayLiteral("</msg>\r\n");

// Big-endian fields as the firmware packs and unpacks them.
quint64 beRead(const QByteArray &bytes, int offset, int width)
{
    // There is no length check here: the caller must know that offset + width lies within bytes.
    // The bytes 0F 6E read with width 2 give 0x0F6E, which is 3950.
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

QByteArray fixedWidth(const QByteArray &text, int width)
{
    // Longer text is cut and shorter text padded, so "V8R" at width 4 becomes "V8R " and the
    // fields after it keep their offsets.
    QByteArray out = text.left(width);
    while (out.size() < width)
        out.append(' ');
    return out;
}

} // namespace

QByteArray SimDeviceState::firmwareText() const
{
    return fixedWidth(firmwareRevision, 12) + fixedWidth(variant, 4);
}

SimDevice::SimDevice(const SimDeviceConfig &config, quint64 seed, QObject *parent)
    : QObject(parent), m_random(quint32(seed ^ (seed >> 32)))
{
    // Assigns only the configuration part of the state; the fields that commands set keep their
    // defaults.
    static_cast<SimDeviceConfig &>(m_state) = config;
    registerBuiltInCommands();
}

SimDevice::~SimDevice() = default;

Reply SimDevice::ok()
{
    return {AnswerFrame{0, QByteArrayLiteral("<OK>"), {}}};
}

Reply SimDevice::answer(const QByteArray &tag, const QByteArray &payload)
{
    return {AnswerFrame{0, tag, payload}};
}

Reply SimDevice::nok(qint8 code)
{
    // The code travels as one signed byte: -14 is sent as F2.
    return {AnswerFrame{0, QByteArrayLiteral("<NOK>"), QByteArray(1, char(code))}};
}

void SimDevice::registerCommand(const QByteArray &tag, int payloadLength, Handler handler, OnResend onResend)
{
    // insert replaces an entry with the same tag, so a later registration overrides a built-in
    // command.
    m_commands.insert(tag, Command{payloadLength, std::move(handler), onResend});
}

void SimDevice::registerBuiltInCommands()
{
    // Queries.
    auto query = [this](const char *tag, const char *answerTag, std::function<QByteArray(const SimDeviceState &)> f) {
        // f runs when the request arrives, so an answer shows the current state, not the state at
        // registration. The lambda keeps answerTag as a bare pointer, so it must be a string
        // literal or otherwise outlive the device.
        registerCommand(tag, 0, [answerTag, f](SimDevice &d, const Request &) {
            return answer(answerTag, f(d.m_state));
        });
    };
    query("<GetSerial>", "<SndSerial>", [](const SimDeviceState &s) { return bigEndianBytes(s.serial, 8); });
    query("<GetState>", "<SndState>", [](const SimDeviceState &s) { return bigEndianBytes(s.state, 1); });
    query("<GetFirmware>", "<SndFirmware>", [](const SimDeviceState &s) { return s.firmwareText(); });
    query("<GetBatVoltage>", "<SndBatVoltage>", [](const SimDeviceState &s) { return bigEndianBytes(s.batteryMillivolts, 2); });
    query("<GetIsCharging>", "<SndIsCharging>", [](const SimDeviceState &s) { return bigEndianBytes(s.charging ? 1 : 0, 1); });
    query("<GetChgCurrent>", "<SndChgCurrent>", [](const SimDeviceState &s) { return bigEndianBytes(s.chargingCurrent, 1); });
    query("<GetLastAddr>", "<SndLastAddr>", [](const SimDeviceState &s) { return bigEndianBytes(s.lastAddress, 4); });
    query("<GetFeatures>", "<SndFeatures>", [](const SimDeviceState &s) { return bigEndianBytes(s.features, 8); });
    query("<GetBtAddr>", "<SndBtAddr>", [](const SimDeviceState &s) { return bigEndianBytes(s.btAddress, 8); });
    query("<GetDecaEUI>", "<SndDecaEUI>", [](const SimDeviceState &s) { return bigEndianBytes(s.decaEui, 8); });
    query("<GetDecaNID>", "<SndDecaNID>", [](const SimDeviceState &s) { return bigEndianBytes(s.decaNid, 8); });
    query("<GetConnected>", "<SndConnected>", [](const SimDeviceState &s) { return bigEndianBytes(s.connectedInterfaces, 1); });

    // Commands: apply to the state, answer "<OK>".
    auto command = [this](const char *tag, int length, std::function<void(SimDeviceState &, const QByteArray &)> f) {
        // The handlers below index the payload without checking it. They rely on cutOneRequest
        // refusing a frame whose payload differs from the registered length, so length must cover
        // every byte that f reads.
        registerCommand(tag, length, [f](SimDevice &d, const Request &r) {
            f(d.m_state, r.payload);
            return ok();
        });
    };
    command("<SetMeasID>", 8, [](SimDeviceState &s, const QByteArray &p) { s.measurementId = beRead(p, 0, 8); });
    // The first of the four bytes is skipped: 00 11 22 33 stores 0x112233.
    command("<SetDeviceColor>", 4, [](SimDeviceState &s, const QByteArray &p) { s.colour = quint32(beRead(p, 1, 3)); });
    command("<SetFeatures>", 8, [](SimDeviceState &s, const QByteArray &p) { s.features = beRead(p, 0, 8); });
    command("<SetBaseFreq>", 2, [](SimDeviceState &s, const QByteArray &p) { s.baseFrequency = quint16(beRead(p, 0, 2)); });
    command("<SetPowerMan>", 2, [](SimDeviceState &s, const QByteArray &p) { s.powerManager = quint16(beRead(p, 0, 2)); });
    command("<SetTime>", 4, [](SimDeviceState &s, const QByteArray &p) { s.time = qint32(beRead(p, 0, 4)); });
    command("<SetRecStart>", 4, [](SimDeviceState &s, const QByteArray &p) { s.recordingStart = qint32(beRead(p, 0, 4)); });
    command("<SetRecEnd>", 4, [](SimDeviceState &s, const QByteArray &p) { s.recordingStop = qint32(beRead(p, 0, 4)); });
    command("<SetBtleAddr>", 8, [](SimDeviceState &s, const QByteArray &p) { s.btleAddress = beRead(p, 0, 8); });
    command("<SetHrTimes>", 4, [](SimDeviceState &s, const QByteArray &p) {
        for (int i = 0; i < 4; ++i)
            s.hrTimes[size_t(i)] = quint8(p.at(i));
    });
    command("<SetIdleOffTime>", 1, [](SimDeviceState &s, const QByteArray &p) { s.idleOffTime = quint8(p.at(0)); });
    command("<SetInactVal>", 4, [](SimDeviceState &s, const QByteArray &p) { s.inactivityValue = qint32(beRead(p, 0, 4)); });
    command("<SetMotionIRQ>", 4, [](SimDeviceState &s, const QByteArray &p) { s.motionIrq = qint32(beRead(p, 0, 4)); });
    // The 14 bytes are serial (8), track id (2), down-sampling (2), visible (1) and configuration
    // id (1). Tracks are appended without a check for duplicates, so the default Replay matters
    // here: a resend must not add the track twice.
    command("<AddTrack>", 14, [](SimDeviceState &s, const QByteArray &p) {
        s.tracks.append(SimTrack{beRead(p, 0, 8), quint16(beRead(p, 8, 2)), quint16(beRead(p, 10, 2)),
                                 quint8(p.at(12)), quint8(p.at(13))});
    });
    command("<ResetTracks>", 0, [](SimDeviceState &s, const QByteArray &) { s.tracks.clear(); });
    command("<StoreSettings>", 0, [](SimDeviceState &s, const QByteArray &) { ++s.settingsStored; });
    command("<DelMeas>", 0, [](SimDeviceState &s, const QByteArray &) {
        ++s.measurementsDeleted;
        s.lastAddress = 0;
    });
    // Only records the request; the rest of the state, tracks included, stays as it was.
    command("<Reboot>", 2, [](SimDeviceState &s, const QByteArray &p) {
        ++s.rebootCount;
        s.lastRebootMode = int(beRead(p, 0, 2));
    });
    command("<StreamPing>", 0, [](SimDeviceState &s, const QByteArray &) { ++s.streamPings; });
    command("<StartBtleScan>", 0, [](SimDeviceState &s, const QByteArray &) { s.btleScanning = true; });

    // One feature bit of the 64-bit feature word.
    registerCommand("<SetFeature>", 2, [](SimDevice &d, const Request &r) {
        const int index = quint8(r.payload.at(0));
        // The shift below is defined only for 0 to 63, so a higher index is refused before it.
        if (index >= 64)
            return nok(ErrorCommandNotImplemented);
        const quint64 bit = quint64(1) << index;
        if (r.payload.at(1) != 0)
            d.m_state.features |= bit;
        else
            d.m_state.features &= ~bit;
        return ok();
    });
    // The device confirms, then goes dark.
    registerCommand("<PowerOff>", 0, [](SimDevice &d, const Request &) {
        d.m_state.poweredOff = true;
        // The zero timer fires from the event loop, after this handler has returned, so an answer
        // that is written at once leaves before listeners hear of the power-off.
        QTimer::singleShot(0, &d, &SimDevice::poweredOff);
        return ok();
    });
}

void SimDevice::receiveFromHost(const QByteArray &bytes)
{
    if (m_state.poweredOff)
        return;
    // The hook takes the bytes before they reach m_input, so they are neither parsed nor logged.
    // Bytes already buffered stay there until the hook is cleared and more input comes.
    if (m_inputHook) {
        m_inputHook(bytes);
        return;
    }
    m_input.append(bytes);
    // The oldest bytes go first, and this happens before any parsing: with 65,546 bytes waiting,
    // the first 10 are dropped.
    if (m_input.size() > InputLimit)
        m_input.remove(0, m_input.size() - InputLimit);
    // True means progress, which can be a handled request or just a skipped start marker. Each
    // true result removes at least the marker's five bytes, so the loop ends.
    while (cutOneRequest()) {
    }
}

// Takes one request off the front of the input; false when none is complete yet.
bool SimDevice::cutOneRequest()
{
    const int start = m_input.indexOf(startMarker);
    // A marker may be split between two chunks, so up to four trailing bytes must survive:
    // "abc<msg" loses three bytes and leaves "<msg".
    if (start < 0) {
        // Keep what could be the beginning of a start marker.
        if (m_input.size() > startMarker.size())
            m_input.remove(0, m_input.size() - startMarker.size() + 1);
        return false;
    }
    if (start > 0)
        m_input.remove(0, start);
    // Wait for the number byte and the first tag byte, which are both read below.
    if (m_input.size() < startMarker.size() + 2)
        return false;
    const quint8 number = quint8(m_input.at(startMarker.size()));
    const int tagStart = startMarker.size() + 1;
    if (m_input.at(tagStart) != '<') {
        // Only the marker is dropped, not the bytes after it, because a real frame may begin among
        // them.
        m_input.remove(0, startMarker.size());
        return true;
    }
    const int tagEnd = m_input.indexOf('>', tagStart);
    // Either the closing bracket lies too far away, or none has come yet. In the second case the
    // frame is given up only once more than MaxTagLength bytes wait; until then more input may
    // complete the tag.
    if (tagEnd < 0 || tagEnd - tagStart > MaxTagLength) {
        if (tagEnd >= 0 || m_input.size() - tagStart > MaxTagLength) {
            m_input.remove(0, startMarker.size()); // not a tag: look for the next frame
            return true;
        }
        return false;
    }
    const QByteArray tag = m_input.mid(tagStart, tagEnd - tagStart + 1);
    const int payloadStart = tagEnd + 1;
    const auto command = m_commands.constFind(tag);
    const int firstEnd = m_input.indexOf(endMarker, payloadStart);

    if (command != m_commands.constEnd() && command->payloadLength >= 0) {
        // A known tag tells how long its payload is, so payload bytes that
        // look like an end marker do not cut the request short.
        const int expectedEnd = payloadStart + command->payloadLength;
        // For "<SetBaseFreq>" the payload starts at 19, the end marker is expected at 21 and the
        // frame is 29 bytes long.
        if (m_input.size() >= expectedEnd + endMarker.size()
            && m_input.mid(expectedEnd, endMarker.size()) == endMarker) {
            const int frameEnd = expectedEnd + endMarker.size();
            // The frame is still at the front of m_input while it is handled, so a handler or a
            // directly connected slot must not call receiveFromHost: it would cut the same frame
            // again.
            handleRequest(m_input.left(frameEnd), number, tag, m_input.mid(payloadStart, command->payloadLength), 0);
            m_input.remove(0, frameEnd);
            return true;
        }
        // A frame that ends elsewhere has the wrong payload length. Before the
        // expected end, believe an end marker only where a frame plainly ends.
        if (firstEnd < 0)
            return false;
        const int frameEnd = firstEnd + endMarker.size();
        // The early marker counts as the end if the buffer stops there, if another frame follows
        // directly, or if enough bytes have come to show that the expected place holds no marker.
        // A "<SetTime>" with two payload bytes ends at 25 instead of 27 and, with nothing behind
        // it, is refused with -14.
        const bool plainEnd = frameEnd == m_input.size() || m_input.mid(frameEnd, startMarker.size()) == startMarker
                              || m_input.size() >= expectedEnd + endMarker.size();
        if (!plainEnd)
            return false;
        handleRequest(m_input.left(frameEnd), number, tag, m_input.mid(payloadStart, firstEnd - payloadStart),
                      ErrorIncorrectArgumentLength);
        m_input.remove(0, frameEnd);
        return true;
    }

    if (firstEnd < 0)
        return false;
    const int frameEnd = firstEnd + endMarker.size();
    // A known tag gets here only when registered with length -1; its payload then ends at the
    // first end marker and cannot contain one.
    const qint8 refusal = command == m_commands.constEnd() ? ErrorMessageNotUnderstood : 0;
    handleRequest(m_input.left(frameEnd), number, tag, m_input.mid(payloadStart, firstEnd - payloadStart), refusal);
    m_input.remove(0, frameEnd);
    return true;
}

void SimDevice::handleRequest(const QByteArray &raw, quint8 number, const QByteArray &tag,
                              const QByteArray &payload, qint8 refusal)
{
    // The comparison covers the number byte too, so the same command under a new number is a new
    // request and is carried out again.
    const bool resent = raw == m_lastRequest;
    m_attempt = resent ? m_attempt + 1 : 1;
    m_lastRequest = raw;
    // Cleared only for a new request. If a fault kept the first copy from its handler, the flag
    // stays false and the resend is carried out normally.
    if (!resent)
        m_lastCarriedOut = false;

    // Copied because a slot or the handler may call setFault or clearFault; this request keeps the
    // fault it started with.
    const Fault fault = m_fault;
    const bool faulted = fault.isActive() && (fault.onlyTag.isEmpty() || fault.onlyTag == tag)
                         && (!fault.firstAttemptOnly || m_attempt == 1);

    ReceivedFrame frame{number, tag, payload, raw, m_attempt, faulted};
    // Logged before the signal, so a slot already finds the frame in receivedFrames.
    m_log.append(frame);
    emit requestReceived(frame);

    // Leaves before the handler, so the command has no effect, unlike Drop below, which carries it
    // out and loses only the answer.
    if (faulted && fault.mode == FaultMode::Silence)
        return;

    Reply reply;
    // An injected refusal outranks a real one. Neither calls the handler nor touches m_lastReply.
    if (faulted && fault.mode == FaultMode::Nok)
        reply = nok(fault.nokCode);
    else if (refusal != 0)
        reply = nok(refusal);
    else if (resent && m_lastCarriedOut && m_commands.value(tag).onResend == OnResend::Replay)
        reply = m_lastReply; // the host missed the answer: the command must not take effect twice
    else {
        // The tag is known here, since an unknown one arrives with a refusal. The reply is kept
        // even if the handler itself answers "<NOK>", so a resend gets the same refusal.
        reply = m_commands.value(tag).handler(*this, Request{number, tag, payload});
        m_lastReply = reply;
        m_lastCarriedOut = true;
    }

    if (faulted && fault.mode == FaultMode::Drop)
        return;
    const QByteArray bytes = encode(number, reply, faulted && fault.mode == FaultMode::WrongNumber,
                                    faulted && fault.mode == FaultMode::WrongLength);
    if (faulted && fault.mode == FaultMode::Delay) {
        // With this as context, the timer is dropped if the device is destroyed first. Requests
        // that arrive during the delay are handled meanwhile and may be answered earlier.
        QTimer::singleShot(fault.delayMs, this, [this, bytes, fault] { deliver(bytes, fault, false); });
        return;
    }
    deliver(bytes, fault, faulted);
}

QByteArray SimDevice::encode(quint8 number, const Reply &reply, bool wrongNumber, bool wrongLength) const
{
    QByteArray out;
    for (const AnswerFrame &f : reply) {
        out.append(startMarker);
        // The sum wraps at one byte: request 255 with offset 1 is answered as 0.
        out.append(char(quint8(number + f.numberOffset + (wrongNumber ? 1 : 0))));
        out.append(f.tag);
        out.append(f.payload);
        // The extra byte sits before the end marker of each frame, so the framing stays intact and
        // only the payload is one byte too long.
        if (wrongLength)
            out.append(char(0x5A));
        out.append(endMarker);
    }
    return out;
}

void SimDevice::deliver(const QByteArray &bytes, const Fault &fault, bool faulted)
{
    if (faulted && fault.mode == FaultMode::Garbage) {
        QByteArray garbage;
        for (int i = 0; i < fault.garbageBytes; ++i) {
            char c = char(m_random.bounded(256));
            // Without '<' the garbage cannot form a start marker of its own; the true answer still
            // follows it.
            garbage.append(c == '<' ? '?' : c);
        }
        write(garbage);
    }
    if (faulted && fault.mode == FaultMode::SplitWrites && bytes.size() > 1) {
        // Cut at distinct random places, so pieces fall inside markers and tags alike.
        const int pieces = qBound(2, fault.splitPieces, bytes.size());
        QList<int> cuts;
        while (cuts.size() < pieces - 1) {
            const int cut = 1 + int(m_random.bounded(quint32(bytes.size() - 1)));
            if (!cuts.contains(cut))
                cuts.append(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        QList<QByteArray> parts;
        int from = 0;
        // Sorted cuts 3 and 7 in 10 bytes give pieces of 3, 4 and 3 bytes, the last one taken
        // after the loop.
        for (int cut : qAsConst(cuts)) {
            parts.append(bytes.mid(from, cut - from));
            from = cut;
        }
        parts.append(bytes.mid(from));
        writePieces(parts, fault.splitGapMs);
        return;
    }
    write(bytes);
}

void SimDevice::writePieces(QList<QByteArray> pieces, int gapMs)
{
    // Without a gap all pieces go out before this returns. Otherwise one is written now and the
    // rest, copied into the timer's lambda, follow one per gap: three pieces at 20 ms leave at
    // about 0, 20 and 40 ms. Other output written in between lands between the pieces.
    if (gapMs <= 0) {
        for (const QByteArray &piece : qAsConst(pieces))
            write(piece);
        return;
    }
    if (pieces.isEmpty())
        return;
    write(pieces.takeFirst());
    if (!pieces.isEmpty())
        QTimer::singleShot(gapMs, this, [this, pieces, gapMs] { writePieces(pieces, gapMs); });
}

void SimDevice::write(const QByteArray &bytes)
{
    // The pipe is looked up at each write, so a late piece goes to the pipe set by then, or
    // nowhere if there is none. The device does not own it: call setPipe(nullptr) before the pipe
    // is destroyed.
    if (m_pipe && !bytes.isEmpty())
        m_pipe->writeToHost(bytes);
}

void SimDevice::sendRaw(const QByteArray &bytes)
{
    // Goes around encode and deliver, so faults do not alter these bytes.
    write(bytes);
}

} // namespace devsim
