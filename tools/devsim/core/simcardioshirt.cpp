/*
 * Computes the shirt's ECG from seed, track and sample number alone, so no signal is stored and a
 * reading can be worked out again at any time. setUp installs the recorder first and then replaces
 * the base frequency and tracks in the device's state. ecgBytes packs the result of ecgCounts for
 * the wire.
 */
#include "simcardioshirt.h"

#include "seedmix.h"
#include "simrecorder.h"

#include <cmath>

namespace devsim {

namespace {

// One wave of the beat: amplitude in millivolts, centre and width in samples of the beat.
struct Wave
{
    double millivolts;
    double centre;
    double width;
};

constexpr Wave kBeat[] = {
    {0.15, 40, 6},    // P
    {-0.10, 66, 2},   // Q
    {1.20, 70, 2.5},  // R
    {-0.25, 74, 2.5}, // S
    {0.30, 120, 12},  // T
};
constexpr double kChannelGain[SimCardioShirt::Channels] = {1.0, 0.8, 0.5};
constexpr double kCountsPerMillivolt = 8388608.0 / 2400.0;
constexpr double kNoiseMillivolts = 0.02;

} // namespace

SimDeviceConfig SimCardioShirt::config(quint64 btAddress)
{
    SimDeviceConfig c;
    c.btAddress = btAddress;
    c.variant = "NONE";
    c.connectedInterfaces = 0x02; // Bluetooth
    return c;
}

void SimCardioShirt::setUp(SimDevice *device)
{
    SimRecorder::install(device);
    SimDeviceState &state = device->mutableState();
    state.baseFrequency = BaseFrequency;
    state.tracks.clear();
    // Each track copies the serial as it stands now, so the device needs its final serial before
    // this runs.
    for (int k = 0; k < Channels; ++k)
        state.tracks.append(SimTrack{state.serial, quint16(FirstEcgTrack + k), 1, 1, 0});
}

qint32 SimCardioShirt::ecgCounts(quint64 seed, quint16 trackId, quint32 sampleNumber)
{
    // Ids past the third channel are clamped: 0x0905 gives index 4, which becomes 2 and so gain
    // 0.5.
    const int channel = qBound(0, int(trackId) - int(FirstEcgTrack), Channels - 1);
    const double phase = double(sampleNumber % BeatSamples);
    double millivolts = 0;
    for (const Wave &w : kBeat) {
        const double d = (phase - w.centre) / w.width;
        millivolts += w.millivolts * std::exp(-0.5 * d * d);
    }
    millivolts *= kChannelGain[channel];
    const quint64 noise = splitMix64(seed ^ (quint64(trackId) << 40) ^ sampleNumber);
    // The remainder 0 to 2000 maps to -1 to 1, so the noise stays within 0.02 mV.
    millivolts += kNoiseMillivolts * (double(noise % 2001) / 1000.0 - 1.0);
    return qint32(std::lround(millivolts * kCountsPerMillivolt));
}

QByteArray SimCardioShirt::ecgBytes(quint64 seed, quint16 trackId, quint32 sampleNumber)
{
    // The mask keeps the low 24 bits of the two's complement, so -1 becomes FF FF FF.
    const quint32 value = quint32(ecgCounts(seed, trackId, sampleNumber)) & 0xFFFFFF;
    QByteArray out;
    out.append(char((value >> 16) & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
    return out;
}

} // namespace devsim
