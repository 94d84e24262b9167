#pragma once

#include "simdevice.h"

namespace devsim {

// A cardio shirt: a device known by its Bluetooth address that, once its live stream is switched on,
// streams three ECG channels (24-bit readings of a 2.4 V reference) at 250 Hz. The heart beats 75
// times a minute; each channel sees the beat at its own amplitude, with a little noise drawn from the
// seed, so every sample can be recomputed (ecgCounts).
class SimCardioShirt
{
public:
    static constexpr quint16 FirstEcgTrack = 0x0901;
    static constexpr int Channels = 3;
    static constexpr quint16 BaseFrequency = 250;
    static constexpr int BeatSamples = 200; // 75 beats a minute at 250 Hz
    static constexpr int SampleWidth = 3;
    static constexpr quint64 DefaultAddress = 0x0080254B4BCFULL; // 00:80:25:4b:4b:cf

    static bool isEcgTrack(quint16 trackId) { return trackId >= 0x0901 && trackId <= 0x0909; }
    // The configuration of a shirt with that Bluetooth address.
    static SimDeviceConfig config(quint64 btAddress = DefaultAddress);
    // Installs the recorder and gives the device its ECG channels.
    static void setUp(SimDevice *device);
    // The reading of an ECG track at a sample number, in counts of 2.4 V / 2^23.
    static qint32 ecgCounts(quint64 seed, quint16 trackId, quint32 sampleNumber);
    // The same as the device sends it: three bytes, big-endian two's complement.
    static QByteArray ecgBytes(quint64 seed, quint16 trackId, quint32 sampleNumber);
};

} // namespace devsim
