// Writes the seed inputs of the fuzz targets whose inputs the product (or the device simulator
// standing for a device) writes itself: kits of the running, data-logger and team-sport editions,
// team-sport places, calibration matrices, staged archives, a device's live stream, its belt report,
// its current values, its bootloader's answers and serial; the share's meta files, the
// synchronisation ledger and the hand-over record to the updater program; the beacon white list and
// a page's saved choices; and the answers shares give to a streamed upload.
// Usage: korvan_fuzzseeds <corpus folder>; each seed goes to <corpus folder>/<target>/<name>.

#include "beaconwhitelist.h"
#include "calibrationdatamatrix.h"
#include "cloudsyncledger.h"
#include "decakit.h"
#include "decaplace.h"
#include "devicepipe.h"
#include "httpanswerreader.h"
#include "korvanhelper.h"
#include "nembakit.h"
#include "pebblodevice.h"
#include "recordingwriter.h"
#include "simbootloader.h"
#include "simdevice.h"
#include "simrecorder.h"
#include "tempakit.h"
#include "testenvironment.h"
#include "updaterhandover.h"
#include "usbcommunication.h"
#include "zipstaging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

namespace {

// The corpus folder from the command line. main sets it before the first seed function runs, and
// writeSeed puts each target's folder below it.
QString g_corpus;

// Makes the target's folder when it is missing and truncates a seed of the same name, so a second
// run leaves no tail of a longer old one. A failed open and a short write both give false, which
// ends the chain of calls in main.
bool writeSeed(const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_corpus + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// A file that cannot be opened and an empty one both give an empty array, so a caller that must
// tell a failure checks something else or treats empty as failed, as sessionFiles does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an object's writer puts into its file.
QByteArray stored(Storable &object)
{
    // The stream gets the same prepareStream call that fuzz::readStored makes before it reads, and
    // it has to come before the object writes; otherwise the two sides could disagree on the
    // stream's settings.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    Storable::prepareStream(stream);
    object.writeToStream(stream);
    return bytes;
}

// The logger edition gets two seeds, one with devices and one without, so the corpus starts with
// both a filled and an empty device list.
bool kits()
{
    TempaKit runner(0x4b5670d832dcafe3);
    runner.setKitAttribute(TempaKit::ATTR_KIT_NAME, QStringLiteral("Runner 7"));
    runner.setKitAttribute(TempaKit::ATTR_LEFT_SERIAL, QStringLiteral("1a2b3c"));
    runner.setKitAttribute(TempaKit::ATTR_RIGHT_SERIAL, QStringLiteral("1a2b3d"));
    NembaKit logger(0x77);
    logger.setKitAttribute(1, QStringLiteral("true"));
    PebbloDevice first(0x1a2b3c, QStringLiteral("00:11:22:33:44:55"));
    PebbloDevice second(0x1a2b3d, QString());
    logger.addDevice(&first, 1);
    logger.addDevice(&second, 2);
    NembaKit empty(0x78);
    return writeSeed(QStringLiteral("tempakit"), QStringLiteral("two_feet"), stored(runner)) &&
           writeSeed(QStringLiteral("nembakit"), QStringLiteral("two_devices"), stored(logger)) &&
           writeSeed(QStringLiteral("nembakit"), QStringLiteral("no_devices"), stored(empty));
}

// A player with both shin sensors and one not yet equipped; a place with its anchors; the meta
// file each object puts beside its archive on the share.
bool teamSport()
{
    DecaKit player(0x5d1e);
    player.setKitAttribute(DecaKit::ATTR_NAME, QStringLiteral("Jonas Meyer"));
    player.setKitAttribute(DecaKit::ATTR_NUMBER, QStringLiteral("10"));
    player.setKitAttribute(DecaKit::ATTR_TEAM, QStringLiteral("1"));
    player.setKitAttribute(DecaKit::ATTR_AGE, QStringLiteral("24"));
    player.setKitAttribute(DecaKit::ATTR_HEIGHT, QStringLiteral("181"));
    player.setKitAttribute(DecaKit::ATTR_WEIGHT, QStringLiteral("76"));
    player.setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QStringLiteral("1a2b3c"));
    player.setKitAttribute(DecaKit::ATTR_SHIN_RIGHT, QStringLiteral("1a2b3d"));
    DecaKit substitute(0x5d1f);
    substitute.setKitAttribute(DecaKit::ATTR_NAME, QStringLiteral("Substitute"));
    substitute.setKitAttribute(DecaKit::ATTR_TEAM, QStringLiteral("2"));
    DecaPlace pitch(0x91ac);
    pitch.setAttribute(QStringLiteral("PlaceName"), QStringLiteral("Main pitch"));
    pitch.setAttribute(QStringLiteral("PlaceWidth"), 105.0);
    pitch.setAttribute(QStringLiteral("PlaceHeight"), 68.0);
    pitch.setAttribute(QStringLiteral("PlaceConfig"), 2);
    pitch.setAttribute(QStringLiteral("PlaceRoundTime"), 1);
    pitch.setAttribute(QStringLiteral("PlacePayload"), 3);
    pitch.setAttribute(QStringLiteral("PlaceRecordUWBStats"), true);
    // Each position gets its own anchor number, 0xa000 plus the position (position 3 would get
    // 0xa003), so no two anchors in the seed are alike.
    for (int position = DecaPlace::FirstPosition; position <= DecaPlace::LastPosition; ++position)
        pitch.setAnchor(position, 0xa000 + quint64(position));
    // No attribute or anchor is set on this one, so its seed shows what a place writes straight
    // after construction.
    DecaPlace empty(0x91ad);
    // The meta seeds are the indented JSON text of toJson(), not the binary stream that stored()
    // gives. The player's text goes to two targets because each target reads its own corpus
    // folder.
    const auto meta = [](Storable &object) {
        return QJsonDocument(object.toJson()).toJson(QJsonDocument::Indented);
    };
    return writeSeed(QStringLiteral("decakit"), QStringLiteral("player"), stored(player)) &&
           writeSeed(QStringLiteral("decakit"), QStringLiteral("no_sensors"), stored(substitute)) &&
           writeSeed(QStringLiteral("decaplace"), QStringLiteral("seven_anchors"), stored(pitch)) &&
           writeSeed(QStringLiteral("decaplace"), QStringLiteral("new_place"), stored(empty)) &&
           writeSeed(QStringLiteral("cloudmeta"), QStringLiteral("kit"), meta(player)) &&
           writeSeed(QStringLiteral("cloudmeta"), QStringLiteral("unnamed_kit"), meta(substitute)) &&
           writeSeed(QStringLiteral("cloudobjectmeta"), QStringLiteral("kit"), meta(player)) &&
           writeSeed(QStringLiteral("cloudobjectmeta"), QStringLiteral("place"), meta(pitch));
}

// The ledger after a run over a few objects of each category.
bool ledger()
{
    // The ledger is given its path by load() while save() takes none, and the seed is then read
    // back from this same path. Keep the load even though it has no earlier entries to bring in.
    const QString path = TestEnvironment::current()->root() + QStringLiteral("/seedledger.json");
    CloudSyncLedger ledger;
    ledger.load(path);
    // A digest of a fixed text keeps the seed the same from run to run. The entries that carry it
    // use the same digest on both sides, so there the sides differ in their times alone.
    const QByteArray digest = QCryptographicHash::hash("kit", QCryptographicHash::Sha256);
    ledger.set(QStringLiteral("Kits"), 0x5d1e, {{1765900000, 0, digest}, {1765900120, 0, digest}});
    // An entry as an earlier version wrote it: times only.
    ledger.set(QStringLiteral("Kits"), 0x1a2b, {{1765000000, -1, {}}, {1765000000, -1, {}}});
    ledger.set(QStringLiteral("Devices"), 0x1a2b3c, {{1760000000, 0, digest}, {1760000300, 0, digest}});
    ledger.set(QStringLiteral("Data"), 0xabc, {{1765901000, 2, digest}, {1765901100, 2, digest}});
    return ledger.save() &&
           writeSeed(QStringLiteral("cloudledger"), QStringLiteral("three_categories"), readAll(path));
}

// The application's record to the updater program as it lies in the shared segment (the rest of
// the segment zero), and the record of an archive that did not check out.
bool updaterRecord()
{
    const UpdaterHandover::Record good{
        {UpdaterHandover::UnpackedFolder, QStringLiteral("/home/user/.local/share/Korvan/update/unpacked")},
        {UpdaterHandover::BinFolder, QStringLiteral("/home/user/.local/share/Korvan/update/unpacked/bin")},
        {UpdaterHandover::Valid, true},
        {UpdaterHandover::ApplicationPath, QStringLiteral("/opt/korvan/bin/Korvan")}};
    // This record leaves out the bin folder and the application path and has an empty unpacked
    // folder, so the corpus also holds a record with keys missing.
    const UpdaterHandover::Record refused{{UpdaterHandover::UnpackedFolder, QString()},
                                          {UpdaterHandover::Valid, false}};
    QByteArray segment = UpdaterHandover::serialise(good);
    // Fills the record up to 512 bytes with zeros: a record of 200 bytes gets 312 of them. qMax
    // keeps the count from going negative, so a record longer than 512 bytes is written whole and
    // without padding. The refused record below is written without any padding.
    segment.append(QByteArray(qMax(0, 512 - segment.size()), '\0'));
    return writeSeed(QStringLiteral("updaterrecord"), QStringLiteral("host_record_in_segment"), segment) &&
           writeSeed(QStringLiteral("updaterrecord"), QStringLiteral("not_valid"),
                     UpdaterHandover::serialise(refused));
}

// The two matrices differ only in their second argument, 0x1234 against 0x9999; the fit and the
// first argument are shared, so any difference in how the seeds are read comes from that number.
bool calibrations()
{
    numeric::EllipsoidFit fit;
    fit.centre = {12.5, -3.25, 40.0};
    fit.radii = {48.0, 51.5, 49.75};
    fit.axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // These are literals like the rest of the fit; nothing here computes them from the centre and
    // radii, so a change to those does not carry over.
    fit.coefficients = {4e-4, 3.8e-4, 4.1e-4, 1e-6, -2e-6, 0, -5e-3, 1.2e-3, -1.6e-2};
    CalibrationDataMatrix own(0x42, 0x1234, fit);
    CalibrationDataMatrix other(0x42, 0x9999, fit);
    return writeSeed(QStringLiteral("calibration"), QStringLiteral("this_device"), stored(own)) &&
           writeSeed(QStringLiteral("calibration"), QStringLiteral("other_device"), stored(other));
}

// A measurement's staged archive (its folder under the prefix, then its own file) and a kit's (its
// file alone), packed by the staging the synchronisation uploads.
bool archives()
{
    const QString base = TestEnvironment::current()->root() + QStringLiteral("/seedarchives");
    const QString folder = base + QStringLiteral("/abc");
    QDir().mkpath(folder + QStringLiteral("/1234/t1"));
    // A folder without files, so that the packing meets one as well.
    QDir().mkpath(folder + QStringLiteral("/1234/empty"));
    auto put = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The loop makes 1200 bytes, two for each i: the first runs through 0 to 6 again and again,
    // the second goes up by one every seven rounds. For i = 15 they are 1 and 2. The highest value
    // is 599 / 7 = 85, which fits a char whether it is signed or not.
    QByteArray samples;
    for (int i = 0; i < 600; ++i)
        samples.append(char(i % 7)).append(char(i / 7));
    const QString measurement = base + QStringLiteral("/measurement.zip");
    const QString kit = base + QStringLiteral("/kit.zip");
    // The order of this chain matters: every file has to exist before it is packed, and the
    // measurement's folder goes into its archive before the record is added to the same archive.
    // The first step that fails skips the rest, and no archive seed is written.
    const bool ok = put(folder + QStringLiteral("/1234/t1/0.kqtc"), samples) &&
                    put(folder + QStringLiteral("/1234/1234.kqt"), QByteArray("track list")) &&
                    put(base + QStringLiteral("/abc.kqm"), QByteArray("measurement record")) &&
                    put(base + QStringLiteral("/77.kqk"), QByteArray("kit record")) &&
                    compressDirWithPrefix(measurement, folder, true, QStringLiteral("abc")) &&
                    compressFileIntoArchive(measurement, base + QStringLiteral("/abc.kqm")) &&
                    compressFileIntoArchive(kit, base + QStringLiteral("/77.kqk"));
    return ok && writeSeed(QStringLiteral("archive"), QStringLiteral("measurement"), readAll(measurement)) &&
           writeSeed(QStringLiteral("archive"), QStringLiteral("kit"), readAll(kit));
}

// Header and records are both built from this one description, so they agree on the tracks. One
// track has a down-sampling of 5 and the others 1, so the tracks do not all share one rate. Each
// width comes from the simulator's own table rather than from a number repeated here.
devsim::RecordingSpec streamSpec()
{
    devsim::RecordingSpec spec;
    spec.measurementId = 0x42;
    spec.baseFrequency = 50;
    spec.seed = 9;
    for (const quint16 id : {quint16(0x101), quint16(0x113), quint16(0x210)}) {
        devsim::RecordedTrack track;
        track.trackId = id;
        track.width = devsim::SimRecorder::trackWidth(id);
        track.downSampling = id == 0x210 ? 5 : 1;
        spec.tracks.append(track);
    }
    return spec;
}

// The live stream as the simulated device sends it: its header, then one packet per sample number
// that carries a sample. The first byte is the target's: piece size and whether records carry a CRC.
bool liveStream()
{
    for (const bool crc : {true, false}) {
        devsim::RecordingSpec spec = streamSpec();
        spec.recordCrc = crc;
        // The top bit says whether records carry a CRC and the low bits are the same in both
        // seeds: the byte is 0xbf with a CRC and 0x3f without. It must agree with spec.recordCrc,
        // set just above, or the target would read the records the wrong way.
        QByteArray stream(1, char((crc ? 0x80 : 0) | 0x3f));
        stream += devsim::RecordingWriter::headerBytes(spec, 0x1234);
        for (quint32 n = 0; n < 12; ++n) {
            const QByteArray record = devsim::RecordingWriter::recordBytes(spec, n);
            // Sample numbers without any track's flag give no packet. The length travels in a
            // single char, so a record above 127 bytes, which would turn negative where char is
            // signed, is left out as well.
            if (devsim::RecordingWriter::flagsAt(spec.tracks, n) == 0 || record.size() > 127)
                continue;
            // A packet is two lead bytes, the length, the record and two closing bytes, so a
            // record of 20 bytes makes a packet of 25. The length counts the record alone, not the
            // bytes around it.
            stream += QByteArray("\xAA\x55", 2) + char(record.size()) + record + QByteArray("\xBB\x66", 2);
        }
        if (!writeSeed(QStringLiteral("livestream"),
                       crc ? QStringLiteral("records_with_crc") : QStringLiteral("records_without_crc"),
                       stream))
            return false;
    }
    return true;
}

// Collects what a simulated device sends.
class Collector : public devsim::DevicePipe
{
public:
    // Appends, because one answer may come in several writes. Whoever sends a second request
    // through the same collector has to clear it first, as currentValues does.
    void writeToHost(const QByteArray &bytes) override { received += bytes; }
    QByteArray received;
};

// The simulated device's answers to requests for 2 and 3 current values (it has two tracks set
// up); the first byte is the number of values the target's request asks for.
bool currentValues()
{
    devsim::SimDevice device(devsim::SimDeviceConfig{}, 7);
    Collector pipe;
    device.setPipe(&pipe);
    devsim::SimRecorder::install(&device);
    for (const quint16 id : {quint16(0x101), quint16(0x113)}) {
        devsim::SimTrack track;
        track.trackId = id;
        track.downSampling = 1;
        device.mutableState().tracks.append(track);
    }
    // Two is the number of tracks set up above and three asks for one more, so the corpus holds an
    // answer to a request that fits and to one that exceeds the tracks.
    for (const char count : {char(2), char(3)}) {
        pipe.received.clear();
        // The bytes between the tags are raw numbers, not digits: a count of 2 is sent as the byte
        // 0x02, not as the character '2'. They are therefore added as chars.
        QByteArray request = QByteArrayLiteral("<msg>");
        request += char(0);
        request += QByteArrayLiteral("<GetCurVal>");
        request += char(0);
        request += count;
        request += QByteArrayLiteral("</msg>\r\n");
        device.receiveFromHost(request);
        // An answer without the expected tag fails here instead of becoming a seed. The count goes
        // in front of the answer, so the target can make the request that this answer belongs to.
        if (!pipe.received.contains("<SndCurVal>") ||
            !writeSeed(QStringLiteral("currentvalues"), QStringLiteral("values_%1").arg(int(count)),
                       count + pipe.received))
            return false;
    }
    device.setPipe(nullptr);
    return true;
}

bool beltScan()
{
    devsim::SimDevice device(devsim::SimDeviceConfig{}, 5);
    Collector pipe;
    device.setPipe(&pipe);
    devsim::SimRecorder *recorder = devsim::SimRecorder::install(&device);
    recorder->setBeltScanDelayMs(0);
    recorder->setBelts({{"A1B2C3D4E5F6", "t2", -67, "HRM Belt"}, {"00112233AABB", "t3", -80, "Chest 2"}});
    QByteArray request = QByteArrayLiteral("<msg>");
    request += char(3);
    request += QByteArrayLiteral("<StartBtleScan></msg>\r\n");
    device.receiveFromHost(request);
    // The report is delivered through the event loop, not from within receiveFromHost, so events
    // are processed until it shows up. The limit of 20 rounds turns a report that never comes into
    // a failure instead of an endless loop. This needs the QCoreApplication that main creates.
    for (int i = 0; i < 20 && !pipe.received.contains("<PushBtleScan>"); ++i)
        QCoreApplication::processEvents();
    // The pipe is declared after the device and is therefore destroyed before it. Detaching it
    // here, ahead of both returns, keeps the device from holding a pointer to a dead object.
    device.setPipe(nullptr);
    if (!pipe.received.contains("<PushBtleScan>"))
        return false;
    return writeSeed(QStringLiteral("btlescan"), QStringLiteral("two_belts"), char(15) + pipe.received);
}

// The line of the transfer's side: what the transfer writes goes to the simulated bootloader, what
// the bootloader answers waits to be read.
class LoopLine : public QIODevice
{
public:
    // Keeps a plain pointer without taking ownership, so the device has to outlive the line.
    explicit LoopLine(devsim::SimDevice *device) : m_device(device) {}
    // Public because bootloader() connects it to the device as its pipe and also cuts and refills
    // its bytes between steps.
    Collector answers;

protected:
    // Hands out at most what is waiting and removes it from the front: with 100 bytes waiting and
    // room for 64, 36 stay for the next read. With nothing waiting it returns 0, not -1, so an
    // empty line does not count as an error.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, answers.received.size());
        memcpy(data, answers.received.constData(), size_t(n));
        answers.received.remove(0, int(n));
        return n;
    }
    // Passes the bytes on at once, so an answer the device gives directly is already in answers
    // when the write returns. Reporting the full size tells QIODevice that nothing remains to be
    // written.
    qint64 writeData(const char *data, qint64 size) override
    {
        m_device->receiveFromHost(QByteArray(data, int(size)));
        return size;
    }
    bool isSequential() const override { return true; }

private:
    devsim::SimDevice *m_device;
};

// A whole transfer written as the fuzz target's script: every answer of the simulated bootloader
// as delivered steps (at most 63 bytes each), polls where the transfer waits for them.
bool bootloader()
{
    const QString image = TestEnvironment::current()->root() + QStringLiteral("/seedimage.bin");
    {
        // The inner scope closes the file, so all 1000 bytes have left QFile's buffer before the
        // transfer is given the path.
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1000, 'i')) != 1000)
            return false;
    }
    devsim::SimDevice device(devsim::SimDeviceConfig{}, 6);
    devsim::SimBootloader loader(&device);
    LoopLine line(&device);
    device.setPipe(&line.answers);
    loader.setActive(true);
    // Unbuffered, so QIODevice does not read ahead into a buffer of its own. Bytes held there
    // would be missing from answers, which the loop below measures to decide on its next step.
    line.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    USBcommunication transfer(&line, image);
    // Each step is added to the script and carried out on the real transfer in the same round, so
    // the script is a record of a run that took place. Scripting a step without performing it, or
    // the reverse, would make the replay drift from that run.
    QByteArray script;
    // Ends a transfer that reaches neither Done nor Failed; the check of the stage after the loop
    // then reports it as a failure.
    for (int steps = 0; steps < 2000; ++steps) {
        const auto stage = transfer.stage();
        if (stage == USBcommunication::Stage::Done || stage == USBcommunication::Stage::Failed)
            break;
        if (!line.answers.received.isEmpty()) {
            const QByteArray answer = line.answers.received.left(63);
            // The step byte holds the length in its upper six bits and the kind in its lower two,
            // where 0 means delivered bytes. An answer of 5 bytes gives 20, and the longest, 63,
            // gives 252; 64 would no longer fit, hence the cut above. The other branches write the
            // kinds 1 to 3 with a length of zero.
            script += char(answer.size() << 2);
            script += answer;
            // The transfer reads what is there: leave only this step's bytes.
            const QByteArray rest = line.answers.received.mid(answer.size());
            line.answers.received = answer;
            transfer.readFromUSB();
            // What the device answers while the transfer reads is appended to received and is
            // newer than the bytes held back, so those go in front again. The other way round, the
            // answers would reach the transfer out of order.
            line.answers.received = rest + line.answers.received;
        } else if (stage == USBcommunication::Stage::PollingReady) {
            // With nothing waiting, the stage picks which of the transfer's handlers comes next.
            // It is called directly, so no timer has to run out: kind 2 is the poll for readiness,
            // 3 the end of the restart wait and 1 the acknowledgement timeout for every other
            // stage.
            script += char(2);
            transfer.checkForDeviceReady();
        } else if (stage == USBcommunication::Stage::Restarting) {
            script += char(3);
            transfer.rebootTimeout();
        } else {
            script += char(1);
            transfer.ackTimeout();
        }
    }
    device.setPipe(nullptr);
    // Only a transfer that went through to the end becomes a seed, since this one is meant to lead
    // the fuzzer through all its stages.
    if (transfer.stage() != USBcommunication::Stage::Done)
        return false;
    return writeSeed(QStringLiteral("bootloader"), QStringLiteral("whole_transfer"), script);
}

// The simulated bootloader's answer to the serial request.
bool bootloaderSerial()
{
    devsim::SimDeviceConfig config;
    // The top two bytes are zero, so an answer of full length also shows that leading zeros are
    // sent.
    config.serial = 0x0000c0ffee1a2b3cULL;
    devsim::SimDevice device(config, 6);
    devsim::SimBootloader loader(&device);
    Collector pipe;
    device.setPipe(&pipe);
    loader.setActive(true);
    device.receiveFromHost(QByteArrayLiteral("s"));
    device.setPipe(nullptr);
    // The serial is a 64-bit number, so a whole answer has exactly eight bytes. Any other size,
    // including none, is reported and no seed is written.
    if (pipe.received.size() != 8) {
        std::fprintf(stderr, "the bootloader's serial is %d bytes\n", int(pipe.received.size()));
        return false;
    }
    return writeSeed(QStringLiteral("bootloaderserial"), QStringLiteral("serial"), pipe.received);
}

// The white list with two tags, and one emptied again; a plot page's saved plots of one device.
bool sessionFiles()
{
    BeaconWhiteList list;
    list.addEntry(QStringLiteral("AC:23:3F:A1:B2:C3"));
    list.addEntry(QStringLiteral("AC:23:3F:A1:B2:C4"));
    // The file is read between adding and removing, as the later removals change the same file.
    // This relies on each change being on disk when its call returns.
    const QByteArray two = readAll(BeaconWhiteList::filePath());
    list.removeEntry(QStringLiteral("AC:23:3F:A1:B2:C3"));
    list.removeEntry(QStringLiteral("AC:23:3F:A1:B2:C4"));
    const QByteArray none = readAll(BeaconWhiteList::filePath());
    // One plot's settings. Below they are nested under two text keys, first the device's serial
    // and then the plot's index "0".
    const QVariantMap line{{QStringLiteral("name"), QStringLiteral("Acceleration")},
                           {QStringLiteral("plotId"), 3},
                           {QStringLiteral("plotterType"), 1},
                           {QStringLiteral("qmlFileName"), QStringLiteral("LinePlotter.qml")},
                           {QStringLiteral("deviceSerials"), QStringList{QStringLiteral("1a2b3c")}},
                           {QStringLiteral("selectedDevice"), 0}};
    const QString page = QStringLiteral("abcPlotterSettings1a2b3c");
    // The folder is made first, so that the save has a place to write to. The file is then read
    // back under the same page name.
    QDir().mkpath(KorvanHelper::instance()->getJsObjectPath());
    KorvanHelper::instance()->saveJsObject(
        page, QVariantMap{{QStringLiteral("1a2b3c"), QVariantMap{{QStringLiteral("0"), line}}}});
    const QByteArray plots = readAll(KorvanHelper::instance()->getJsObjectPath() + page);
    // readAll gives an empty array for a missing file, so these checks catch a save that did not
    // happen before any of the three seeds is written. The emptied white list must still leave
    // some bytes in its file.
    return !two.isEmpty() && !none.isEmpty() && !plots.isEmpty() &&
           writeSeed(QStringLiteral("beaconwhitelist"), QStringLiteral("two_tags"), two) &&
           writeSeed(QStringLiteral("beaconwhitelist"), QStringLiteral("empty"), none) &&
           writeSeed(QStringLiteral("pagejson"), QStringLiteral("one_plot"), plots);
}

// Writes each piece behind its size in hexadecimal: a body of 250 bytes in pieces of 100 gives
// chunks headed 64, 64 and 32. It stops after the zero chunk's line, so the caller adds any
// trailers and the empty line that ends the message. An empty body gives the zero chunk alone. The
// piece must be above zero, or the loop would not advance.
QByteArray chunkedBody(const QByteArray &body, int piece)
{
    QByteArray out;
    for (int at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n";
}

// The title has to start with a three-digit status and a space, because the heading is the title
// without its first four characters: "201 Created" becomes "Created".
QByteArray errorPage(const QByteArray &title, const QByteArray &text)
{
    return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>" + title +
           "</title>\n</head><body>\n<h1>" + title.mid(4) + "</h1>\n<p>" + text + "</p>\n</body></html>\n";
}

// Answers to a streamed upload as Apache's and lighttpd's WebDAV modules give them, each behind a
// prefix that cuts it into pieces of 1, 5 and 23 bytes in turn. Each must read as a whole answer
// (the one without a length up to the end of its connection).
bool httpAnswers()
{
    // The length is given because the second byte is zero and would otherwise end the string. The
    // first byte counts the sizes, and each size is stored less one: 0, 4 and 0x16 stand for 1, 5
    // and 23.
    const QByteArray prefix("\x03\x00\x04\x16", 4);
    const QByteArray date = "Date: Wed, 16 Dec 2026 17:40:00 GMT\r\n";
    const QByteArray apache = date + "Server: Apache/2.4.62 (Debian)\r\n";
    const QByteArray lighttpd = date + "Server: lighttpd/1.4.69\r\n";
    const QByteArray created = errorPage("201 Created", "Resource /dav/S/1a2b3c.zip has been created.");
    const QByteArray lengthRequired = errorPage(
        "411 Length Required", "A request of the requested method PUT requires a valid Content-length.");
    const QByteArray internal = errorPage("500 Internal Server Error",
                                          "The server encountered an internal error or misconfiguration.");
    const QByteArray multistatus =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n<D:response>\n"
        "<D:href>/dav/S/1a2b3c.zip</D:href>\n<D:status>HTTP/1.1 423 Locked</D:status>\n</D:response>\n"
        "</D:multistatus>\n";
    // Counts the bytes of the very body that is sent, so the header stays right when a page's text
    // is changed.
    const auto length = [](const QByteArray &body) {
        return "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    };
    // Together these cover a body with a length, chunks with and without trailers, an interim 100
    // ahead of the final status, answers without a body, and a body that ends with the connection.
    // The chunked ones add their closing empty line themselves, after chunkedBody.
    const QList<QPair<QString, QByteArray>> answers = {
        {QStringLiteral("apache_201"),
         "HTTP/1.1 201 Created\r\n" + apache + "Location: http://127.0.0.1/dav/S/1a2b3c.zip\r\n" +
             length(created) + "Connection: close\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n" +
             created},
        {QStringLiteral("apache_continue_204"),
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n" + apache + "Connection: close\r\n\r\n"},
        {QStringLiteral("apache_207_chunked"),
         "HTTP/1.1 207 Multi-Status\r\n" + apache +
             "Transfer-Encoding: chunked\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n\r\n" +
             chunkedBody(multistatus, 100) + "\r\n"},
        {QStringLiteral("apache_411"),
         "HTTP/1.1 411 Length Required\r\n" + apache + length(lengthRequired) +
             "Connection: close\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n" + lengthRequired},
        {QStringLiteral("apache_500_chunked"),
         "HTTP/1.1 500 Internal Server Error\r\n" + apache +
             "Transfer-Encoding: chunked\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n" +
             chunkedBody(internal, 64) + "\r\n"},
        {QStringLiteral("lighttpd_201"),
         "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n" + lighttpd + "\r\n"},
        {QStringLiteral("lighttpd_continue_204"),
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n" + lighttpd + "\r\n"},
        {QStringLiteral("lighttpd_411"), "HTTP/1.1 411 Length Required\r\nContent-Type: text/html\r\n" +
                                             length("411 - Length Required") + "Connection: close\r\n" +
                                             lighttpd + "\r\n411 - Length Required"},
        {QStringLiteral("lighttpd_500_chunked_trailers"),
         "HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\nTrailer: X-Reason\r\n" +
             lighttpd + "\r\n" + chunkedBody("500 Internal Server Error", 10) +
             "X-Reason: disk full\r\n\r\n"},
        {QStringLiteral("http10_200_until_close"),
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n" + lighttpd + "\r\nstored"},
    };
    for (const auto &answer : answers) {
        // A new reader for each answer, so nothing carries over from the one before. It is fed the
        // answer without the prefix, which is meant for the fuzz target and is not part of HTTP.
        HttpAnswerReader reader;
        reader.feed(answer.second);
        if (!reader.isComplete() && !reader.endsWithConnection()) {
            std::fprintf(stderr, "the answer %s does not read whole\n", qPrintable(answer.first));
            return false;
        }
        if (!writeSeed(QStringLiteral("httpanswer"), answer.first, prefix + answer.second))
            return false;
    }
    return true;
}

} // namespace

// Returns 2 for a wrong command line, 1 when a seed could not be made and 0 when all were written.
int main(int argc, char **argv)
{
    // Comes before the application and the seed functions, several of which take their working
    // folder from TestEnvironment::current().
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_corpus = QString::fromLocal8Bit(argv[1]);
    // The chain stops at the first function that fails. Seeds written up to then stay in the
    // corpus folder, so a failed run can leave it partly filled.
    const bool ok = kits() && teamSport() && ledger() && updaterRecord() && calibrations() && archives() &&
                    liveStream() && currentValues() && beltScan() && bootloader() && bootloaderSerial() &&
                    sessionFiles() && httpAnswers();
    std::printf("%s\n", ok ? "seeds written" : "a seed could not be made");
    return ok ? 0 : 1;
}
