// Live decoding and kit set-up, each against a baseline measured in the same run.
// BM_LiveDecode: ten minutes of the live streams of a kit at 64 Hz (hip sensor with belt tracks,
// backpack sensor), recorded by the simulator and delivered in link-sized chunks, cut into packets
// and decoded into tracks.
//   cpu_percent: decoding time over the ten minutes the streams last, in percent of one core
//   (goal: at most 1).
//   ratio_memcpy: our byte rate over memcpy of the same bytes.
// BM_KitSetupOverPty: the VELOR set-up of a kit (hip and backpack sensors, a belt) against simulated
// devices on pseudo-terminals at time scale 1, from setupVELOR to setupDone.
//   setup_s: its wall time (goal: under 2).
//   ratio_plain: the time of as many plain commands per device through the same path over the
//   set-up's time (1: the set-up costs no more than its messages).

#include "../tests/control/velorsetuprig.h"
#include "benchsupport.h"
#include "commands.h"
#include "edition.h"
#include "korvanfactory.h"
#include "livestream.h"
#include "measurement.h"
#include "recordingwriter.h"
#include "testenvironment.h"
#include "track.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSeconds = 600;
constexpr int kRate = 64;
constexpr int kLinkChunk = 64;

devsim::RecordingSpec deviceSpec(bool hip)
{
    devsim::RecordingSpec spec;
    spec.measurementId = 0x11FE00000000BEEFULL;
    spec.baseFrequency = kRate;
    spec.seed = hip ? 1 : 2;
    spec.tracks = {
        {0x110, 2, 1, 2}, {0x111, 2, 1, 2}, {0x112, 2, 1, 2}, {0x80CA, 2, 1, 0}, {0x80CD, 2, 1, 0}};
    if (hip)
        spec.tracks += {{0x610, 2, kRate, 0}, {0x611, 2, kRate, 0}};
    return spec;
}

QByteArray liveStream(const devsim::RecordingSpec &spec)
{
    QByteArray out;
    for (quint32 n = 0; n < quint32(kSeconds * kRate); ++n) {
        const QByteArray record = devsim::RecordingWriter::recordBytes(spec, n);
        out.append(char(0xAA)).append(char(0x55)).append(char(record.size())).append(record);
        out.append(char(0xBB)).append(char(0x66));
    }
    return out;
}

void BM_LiveDecode(benchmark::State &state)
{
    const devsim::RecordingSpec specs[2] = {deviceSpec(true), deviceSpec(false)};
    const QByteArray streams[2] = {liveStream(specs[0]), liveStream(specs[1])};
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Track>> tracks;
        std::unique_ptr<ParseLiveStream> parsers[2];
        for (int d = 0; d < 2; ++d) {
            parsers[d] = std::make_unique<ParseLiveStream>(quint64(d + 1), specs[d].measurementId);
            QVector<quint8> widths;
            for (const auto &t : specs[d].tracks)
                widths.append(t.width);
            parsers[d]->setSlotWidths(widths);
            for (int slot = 0; slot < specs[d].tracks.size(); ++slot) {
                tracks.emplace_back(KorvanFactory::createTrack(specs[d].tracks[slot].trackId));
                tracks.back()->setTrackWidth(specs[d].tracks[slot].width);
                parsers[d]->setSlotSink(slot, tracks.back().get());
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int at = 0; at < streams[0].size() || at < streams[1].size(); at += kLinkChunk) {
            for (int d = 0; d < 2; ++d) {
                if (at < streams[d].size())
                    parsers[d]->tryToParseStream(streams[d].mid(at, kLinkChunk));
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (parsers[0]->packetsDecoded() != kSeconds * kRate || parsers[1]->packetErrors() != 0)
            state.SkipWithError("packets were lost");
    }
    const double bytes = double(streams[0].size() + streams[1].size());
    state.SetBytesProcessed(int64_t(bytes * state.iterations()));
    state.counters["cpu_percent"] = 100.0 * seconds / (double(kSeconds) * state.iterations());
    state.counters["ratio_memcpy"] =
        (bytes * state.iterations() / seconds) / memcpyRate(streams[0] + streams[1]);
}

void BM_KitSetupOverPty(benchmark::State &state)
{
    registerVelorEdition();
    Edition::setCurrent(Edition::fromIndex(Edition::Velor));
    double setupSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        VelorSetupRig rig({"190611120000", "190611120000"});
        if (!rig.connect()) {
            state.SkipWithError("devices not connected");
            return;
        }
        Measurement measurement(nullptr, 0x11FE00000000C0DEULL);
        measurement.setStartTime(QDateTime::currentDateTimeUtc().addSecs(600));
        measurement.setStopTime(QDateTime::currentDateTimeUtc().addSecs(1200));
        VelorKit kit(0x77);
        kit.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(rig.serial(0)));
        kit.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(rig.serial(1)));
        kit.setKitAttribute(VelorKit::ATTR_HR_ADDRESS, QStringLiteral("0A1B2C3D4E5F"));
        kit.setKitAttribute(VelorKit::ATTR_HR_TYPE, QStringLiteral("t3"));
        kit.setKitAttribute(VelorKit::ATTR_KIT_STATE, 0);
        measurement.addKitCopy(&kit);
        for (auto *d : rig.devices)
            d->clearLog();

        QSignalSpy done(rig.setup.get(), &SetupController::setupDone);
        auto start = std::chrono::steady_clock::now();
        rig.velor()->setupVELOR(&measurement, false, true, true, false, false);
        if (!done.wait(10000)) {
            state.SkipWithError("set-up did not finish");
            return;
        }
        setupSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // The baseline: as many plain commands per device through the same controller and links.
        const int counts[2] = {rig.devices[0]->receivedFrames().size(),
                               rig.devices[1]->receivedFrames().size()};
        rig.drained(10000);
        QSignalSpy idle(rig.setup.get(), &AppController::isIdle);
        start = std::chrono::steady_clock::now();
        for (int d = 0; d < 2; ++d) {
            for (int i = 0; i < counts[d]; ++i) {
                auto *m = new StoreSettings(rig.serial(d));
                if (!rig.setup->scheduleMessage(m))
                    delete m;
            }
        }
        if (!idle.wait(10000)) {
            state.SkipWithError("plain commands did not finish");
            return;
        }
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["setup_s"] = setupSeconds / state.iterations();
    state.counters["ratio_plain"] = plainSeconds / setupSeconds;
}

} // namespace

BENCHMARK(BM_LiveDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_KitSetupOverPty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    return runQuietBenchmarks(argc, argv);
}
