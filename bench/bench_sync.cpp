// Cloud synchronisation against Apache mod_dav on loopback, each figure against a floor measured in
// the same run.
// BM_NoChangeRerun: a run over 1000 kits that are already on the share and unchanged.
//   rerun_s: seconds of that run (goal: under 5); other_requests: requests other than PROPFIND and
//   the meta files' GETs in Apache's access log (goal: 0); meta_gets: the GETs of meta files.
//   ratio_bare: our request rate over the rate of the same PROPFINDs and GETs sent back to back by a
//   bare network access manager with the same credentials.
// BM_BodyRequests: see there.
// BM_Upload100MB: a measurement with at least 100 MB of chunk files written by the product's chunk
//   writer (4 devices x 6 tracks, full chunks; data_mb), staged (zipped) and uploaded by one run. ratio_curl:
//   curl -T of the same archive to the same server, its time over ours (goal: at least 0.5), including the
//   staging (zipping) of the measurement; stage_s: the staging alone, measured again after the run;
//   ratio_curl_put: curl over a PUT of the same (finished) archive by our WebDAV client alone, the
//   streamed (chunked) PUT the run uses; ratio_curl_put_qt: the same for the network layer's PUT with
//   a length, which a share that refuses a streamed upload gets; ratio_curl_floor: curl over the
//   staging plus the streamed PUT, the most a run that stages and then sends could reach (the run
//   sends while it stages, so it can pass this floor);
//   compress_s: the chunk files compressed alone at the staging's deflate level on one thread, and
//   ratio_curl_bound1: curl over that plus curl's PUT, the most a run that stages and then sends can
//   reach on one processor; side_by_side_s: the chunk folder staged while curl sends the archive,
//   both together, and ratio_curl_side_by_side: curl over that, the most a run that streamed its
//   archive into the PUT as it is staged could reach on the processors it has.
// BM_StageFloors: what bounds the staging, on 100 MB of sensor-like 16-bit samples (Arg 0) and on
//   the product's chunk files as BM_Upload100MB writes them (Arg 1): ours_s, our staging
//   (compressDirWithPrefix, files compressed side by side on the `threads` processors the process may
//   use); copy_s, a plain read and write of the same bytes; stored_s, default_s and fastest_s, the
//   same entries packed by QuaZip on one thread stored (no compression), deflated at zlib's default
//   level and at its fastest; ratio_stored, ratio_default and ratio_fastest, their time over ours;
//   size_ours, size_stored, size_default and size_fastest, the archive over the data; libdeflate1_s and
//   size_libdeflate1, the files read whole, checksummed and compressed by libdeflate at level 1 (what
//   our staging uses for files held in memory) on one thread without writing anything, and
//   ratio_libdeflate1, that time over ours.
// BM_Stage: see there.
// BM_UploadObjects: see there.
// BM_TlsUploadSlowShare: a streamed upload of Arg(1) MiB over TLS (Apache with its own certificate)
//   through a relay that reads Arg(0) MiB/s (0: nothing after the handshake and the request's head),
//   with a 3 s no-progress time-out. seconds: until the upload ended; stored: 1 when the share
//   answered 201/204; mem_growth_mb: the largest growth of the resident memory while it ran;
//   mem_overhead: that growth over the payload bytes; ratio_share: for a share that reads, the time
//   its rate allows (size over rate) over ours.
// Pin the process (taskset -c 0 or -c 0-3) for the one- and four-processor figures.
#include "cloudsyncworker.h"
#include "davserver.h"
#include "growingfile.h"
#include "korvanhelper.h"
#include "packedfiles.h"
#include "qwebdav.h"
#include "slowrelay.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "trackchunk.h"
#include "zipstaging.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &root()
{
    static QTemporaryDir dir;
    return dir;
}

// Starts the server, or marks the benchmark skipped with the reason.
bool startServer(DavServer &server, benchmark::State &state)
{
    QString error;
    if (server.start(&error))
        return true;
    state.SkipWithError(qPrintable(error));
    return false;
}

// The same requests one after another, with nothing around them.
double bareRequests(const DavServer &server, const QStringList &metaPaths, const QStringList &folders)
{
    QNetworkAccessManager manager;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [](QNetworkReply *, QAuthenticator *auth) {
                         auth->setUser(QString::fromLatin1(DavServer::kUser));
                         auth->setPassword(QString::fromLatin1(DavServer::kPassword));
                     });
    const QString base = QStringLiteral("http://%1/remote.php/webdav").arg(server.address());
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\" ><D:prop>"
        "<D:getlastmodified/><D:getcontentlength/><D:resourcetype/></D:prop></D:propfind>";
    auto wait = [](QNetworkReply *reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        reply->readAll();
        reply->deleteLater();
    };
    QElapsedTimer timer;
    timer.start();
    for (const QString &folder : folders) {
        QNetworkRequest request(QUrl(base + folder));
        request.setRawHeader("Depth", "1");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        wait(manager.sendCustomRequest(request, "PROPFIND", body));
    }
    for (const QString &path : metaPaths)
        wait(manager.get(QNetworkRequest(QUrl(base + path))));
    return timer.nsecsElapsed() / 1e9;
}

void BM_NoChangeRerun(benchmark::State &state)
{
    const int items = int(state.range(0));
    DavServer server(DavServer::Apache);
    if (!startServer(server, state))
        return;
    const QString name = QStringLiteral("Rerun");
    selectSession(root().path() + QStringLiteral("/rerun"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    QStringList metaPaths;
    for (int i = 0; i < items; ++i) {
        const quint64 id = 0x100000 + quint64(i);
        rig.store.add(CloudSyncStore::Kits, id, QStringLiteral("kit %1").arg(i), QByteArray(300, char(i)),
                      1750000000 + i);
        metaPaths << QStringLiteral("/%1/Kits/%2.json").arg(name, idToHexString(id));
    }
    if (!rig.run(600000)) {
        state.SkipWithError("first run did not end");
        return;
    }
    double ours = 0;
    int runs = 0;
    for (auto _ : state) {
        server.clearAccessLog();
        // Each timed upload starts with no dirty pages left by the one before: their writeback would
        // slow whichever upload comes next.
        ::sync();
        QElapsedTimer timer;
        timer.start();
        if (!rig.run(600000)) {
            state.SkipWithError("rerun did not end");
            return;
        }
        ours += timer.nsecsElapsed() / 1e9;
        ++runs;
    }
    int metaGets = 0;
    int others = 0;
    int total = 0;
    for (const QString &line : server.accessLog()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 3 && parts.at(2) == QLatin1String("401"))
            continue;
        ++total;
        if (parts.value(0) == QLatin1String("GET") && parts.value(1).endsWith(QLatin1String(".json")))
            ++metaGets;
        else if (parts.value(0) != QLatin1String("PROPFIND"))
            ++others;
    }
    const QStringList folders{QStringLiteral("/"),
                              QLatin1Char('/') + name + QLatin1Char('/'),
                              QLatin1Char('/') + name + QStringLiteral("/Kits/"),
                              QLatin1Char('/') + name + QLatin1Char('/'),
                              QLatin1Char('/') + name + QStringLiteral("/Devices/"),
                              QLatin1Char('/') + name + QLatin1Char('/'),
                              QLatin1Char('/') + name + QStringLiteral("/Data/")};
    const double bare = bareRequests(server, metaPaths, folders);
    const double perRun = ours / qMax(runs, 1);
    state.counters["rerun_s"] = perRun;
    state.counters["meta_gets"] = metaGets;
    state.counters["other_requests"] = others;
    state.counters["requests"] = total;
    state.counters["ratio_bare"] = bare / perRun;
}
BENCHMARK(BM_NoChangeRerun)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds for `count` requests of our client, one after another: PROPFINDs of the share's root (a
// request with a body) or GETs of a small file there (none).
double clientRequests(const DavServer &server, int count, bool withBody)
{
    QWebdav client;
    client.setConnectionSettings(
        QWebdav::HTTP, QStringLiteral("127.0.0.1"), QString::fromLatin1(CloudSyncWorker::kRootPath),
        QString::fromLatin1(DavServer::kUser), QString::fromLatin1(DavServer::kPassword), server.port());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        QNetworkReply *reply =
            withBody ? client.list(QStringLiteral("/")) : client.get(QStringLiteral("/small.json"), &target);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError)
            return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// BM_BodyRequests: requests with a small body (PROPFIND) against requests without one (GET of a
// small file), both through our client. ratio_bodiless: the bodiless requests' time over the others';
// far below 1 when a body waits for the server to acknowledge the header.
void BM_BodyRequests(benchmark::State &state)
{
    DavServer server(DavServer::Apache);
    if (!startServer(server, state))
        return;
    writeFile(server.shareFolder() + QStringLiteral("/small.json"), QByteArray(200, 'j'));
    server.handOver();
    const int count = int(state.range(0));
    double withBody = 0;
    double without = 0;
    for (auto _ : state) {
        const double body = clientRequests(server, count, true);
        const double none = clientRequests(server, count, false);
        if (body < 0 || none < 0) {
            state.SkipWithError("a request failed");
            return;
        }
        withBody += body;
        without += none;
    }
    state.counters["body_ms"] = 1000 * withBody / (count * state.iterations());
    state.counters["bodiless_ms"] = 1000 * without / (count * state.iterations());
    state.counters["ratio_bodiless"] = without / withBody;
}
BENCHMARK(BM_BodyRequests)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);

// Sensor-like samples, `megabytes` files of 1 MB: a slow wave plus noise, as 16-bit samples or as
// chunk-file records (big-endian sample number and double).
void writeSensorFiles(const QString &folder, int megabytes, bool records)
{
    QRandomGenerator random(7);
    const int chunkBytes = 1 << 20;
    quint32 number = 0;
    for (int chunk = 0; chunk < megabytes; ++chunk) {
        QByteArray bytes(chunkBytes, Qt::Uninitialized);
        if (records) {
            char *p = bytes.data();
            for (int i = 0; i + 12 <= chunkBytes; i += 12, ++number) {
                const double value = std::round(2000.0 * std::sin(number * 0.001) + random.bounded(64));
                quint64 bits;
                std::memcpy(&bits, &value, sizeof bits);
                qToBigEndian(number, p + i);
                qToBigEndian(bits, p + i + 4);
            }
        } else {
            auto *samples = reinterpret_cast<qint16 *>(bytes.data());
            for (int i = 0; i < chunkBytes / 2; ++i)
                samples[i] =
                    qint16(2000.0 * std::sin((chunk * chunkBytes / 2 + i) * 0.001) + random.bounded(64));
        }
        writeFile(folder + QStringLiteral("/%1.bin").arg(chunk), bytes);
    }
}

// A measurement's chunk files as the product writes them, at least megabytes of them: devices x
// tracks, each track's samples in full chunks. Accelerometer-like tracks hold raw 16-bit readings
// scaled to g (a power of two), pressure-like ones a slow drift with noise in tenths of a pascal.
// Returns the bytes written, or -1.
qint64 writeChunkFiles(quint64 measurementId, int megabytes)
{
    const quint16 tracks[] = {Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                              Track::MPU9250_GYR_X_RAW, Track::MPU9250_GYR_Y_RAW, Track::MS5637_PRESS};
    QRandomGenerator random(11);
    qint64 written = 0;
    for (int chunkIndex = 0; written < qint64(megabytes) * 1000 * 1000; ++chunkIndex) {
        for (quint64 serial = 0x5100; serial < 0x5104; ++serial) {
            for (const quint16 trackId : tracks) {
                auto chunk = std::make_unique<TrackChunk>(nullptr, measurementId, serial, trackId,
                                                          SampleScalar, chunkIndex, 0, false, true);
                const quint32 capacity = chunk->getMaxSamplesPerChunk();
                const quint32 first = quint32(chunkIndex) * capacity;
                for (quint32 n = first; n < first + capacity; ++n) {
                    const double wave = std::sin(n * 0.002 + serial + trackId);
                    const double value =
                        trackId == Track::MS5637_PRESS
                            ? std::round(10.0 * (101325.0 + 40.0 * wave) + random.bounded(20)) / 10.0
                            : (std::round(3000.0 * wave) + random.bounded(48)) / 2048.0;
                    chunk->addScalarSample(n, value); // true once the chunk is full
                }
                if (!chunk->saveToDisk())
                    return -1;
                written += QFileInfo(chunk->storagePath() + QLatin1Char('/') + chunk->generateFileName() +
                                     QLatin1Char('.') + chunk->extension())
                               .size();
            }
        }
    }
    return written;
}

QFileInfoList chunkFilesBelow(const QString &folder)
{
    QFileInfoList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileInfo();
    }
    return files;
}

// The files of folder packed with QuaZip at the given method and level, each entry as our staging
// writes it (prefix + "/" + name): seconds, or -1.
double packSeconds(const QString &archive, const QString &folder, int method, int level)
{
    QFile::remove(archive);
    QElapsedTimer timer;
    timer.start();
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdCreate))
        return -1;
    for (const QFileInfo &info : chunkFilesBelow(folder)) {
        QFile in(info.absoluteFilePath());
        QuaZipFile out(&zip);
        if (!in.open(QIODevice::ReadOnly) ||
            !out.open(
                QIODevice::WriteOnly,
                QuaZipNewInfo(QStringLiteral("abc/") + QDir(folder).relativeFilePath(info.absoluteFilePath()),
                              info.absoluteFilePath()),
                nullptr, 0, method, level))
            return -1;
        while (!in.atEnd()) {
            const QByteArray block = in.read(64 * 1024);
            if (out.write(block) != block.size())
                return -1;
        }
        out.close();
    }
    zip.close();
    return zip.getZipError() == ZIP_OK ? timer.nsecsElapsed() / 1e9 : -1;
}

// The files of folder each read whole, checksummed and raw-deflated by libdeflate at level on one
// thread, nothing written: seconds (or -1), and the compressed bytes in *packed.
double libdeflateSeconds(const QString &folder, int level, double *packed)
{
    QElapsedTimer timer;
    timer.start();
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return -1;
    QByteArray out;
    *packed = 0;
    for (const QFileInfo &info : chunkFilesBelow(folder)) {
        QFile in(info.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly)) {
            libdeflate_free_compressor(compressor);
            return -1;
        }
        const QByteArray data = in.readAll();
        benchmark::DoNotOptimize(libdeflate_crc32(0, data.constData(), size_t(data.size())));
        out.resize(int(libdeflate_deflate_compress_bound(compressor, size_t(data.size()))));
        *packed += double(libdeflate_deflate_compress(compressor, data.constData(), size_t(data.size()),
                                                      out.data(), size_t(out.size())));
    }
    libdeflate_free_compressor(compressor);
    return timer.nsecsElapsed() / 1e9;
}

// As libdeflateSeconds, with ISA-L's deflate at level (0 to 3), each output inflated again and compared
// with its file: seconds (or -1 on any failure or mismatch; the check is not timed).
double isalSeconds(const QString &folder, int level, double *packed)
{
    static const uint32_t levelBuffer[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                           ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    QByteArray work(int(levelBuffer[level]), Qt::Uninitialized);
    QByteArray out;
    double seconds = 0;
    *packed = 0;
    for (const QFileInfo &info : chunkFilesBelow(folder)) {
        QFile in(info.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        QElapsedTimer timer;
        timer.start();
        const QByteArray data = in.readAll();
        benchmark::DoNotOptimize(
            crc32_gzip_refl(0, reinterpret_cast<const uint8_t *>(data.constData()), uint64_t(data.size())));
        out.resize(data.size() + data.size() / 8 + 65536);
        isal_zstream stream;
        isal_deflate_stateless_init(&stream);
        stream.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(data.constData()));
        stream.avail_in = uint32_t(data.size());
        stream.next_out = reinterpret_cast<uint8_t *>(out.data());
        stream.avail_out = uint32_t(out.size());
        stream.level = uint32_t(level);
        stream.level_buf = reinterpret_cast<uint8_t *>(work.data());
        stream.level_buf_size = uint32_t(work.size());
        stream.gzip_flag = IGZIP_DEFLATE;
        stream.end_of_stream = 1;
        stream.flush = NO_FLUSH;
        if (isal_deflate_stateless(&stream) != COMP_OK)
            return -1;
        seconds += timer.nsecsElapsed() / 1e9;
        *packed += double(stream.total_out);
        QByteArray back(data.size(), Qt::Uninitialized);
        size_t backSize = 0;
        libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
        const auto result = libdeflate_deflate_decompress(inflater, out.constData(), stream.total_out,
                                                          back.data(), size_t(back.size()), &backSize);
        libdeflate_free_decompressor(inflater);
        if (result != LIBDEFLATE_SUCCESS || backSize != size_t(data.size()) || back != data)
            return -1;
    }
    return seconds;
}

double copySeconds(const QString &folder, const QString &to)
{
    QDir().mkpath(to);
    QElapsedTimer timer;
    timer.start();
    for (const QFileInfo &info : chunkFilesBelow(folder)) {
        QFile in(info.absoluteFilePath());
        QFile out(to + QLatin1Char('/') + info.fileName());
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return -1;
        while (!in.atEnd())
            out.write(in.read(64 * 1024));
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;
    QDir(to).removeRecursively();
    return elapsed;
}

void BM_StageFloors(benchmark::State &state)
{
    const QString base = root().path() + QStringLiteral("/floors%1").arg(state.range(0));
    const QString folder = base + QStringLiteral("/data");
    QDir().mkpath(folder);
    double dataBytes = 100.0 * (1 << 20);
    if (state.range(0) == 0) {
        writeSensorFiles(folder, 100, false);
    } else {
        // The product's chunk files, moved out of the session's data folder.
        const quint64 id = 0xf100;
        dataBytes = double(writeChunkFiles(id, 100));
        QDir().rmdir(folder);
        if (dataBytes < 0 ||
            !QDir().rename(KorvanHelper::instance()->getDataPath() + idToHexString(id), folder)) {
            state.SkipWithError("the chunk files could not be written");
            return;
        }
    }
    const QString archive = base + QStringLiteral("/archive.zip");
    double ours = 0, copy = 0, stored = 0, deflated = 0;
    double sizeOurs = 0, sizeStored = 0, sizeDefault = 0, fastest = 0, sizeFastest = 0;
    double libdeflate = 0, sizeLibdeflate = 0;
    for (auto _ : state) {
        QFile::remove(archive);
        QElapsedTimer timer;
        timer.start();
        if (!compressDirWithPrefix(archive, folder, true, QStringLiteral("abc"))) {
            state.SkipWithError("staging failed");
            return;
        }
        ours += timer.nsecsElapsed() / 1e9;
        sizeOurs = QFileInfo(archive).size() / dataBytes;
        copy += copySeconds(folder, base + QStringLiteral("/copy"));
        stored += packSeconds(archive, folder, 0, 0);
        sizeStored = QFileInfo(archive).size() / dataBytes;
        deflated += packSeconds(archive, folder, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        sizeDefault = QFileInfo(archive).size() / dataBytes;
        fastest += packSeconds(archive, folder, Z_DEFLATED, Z_BEST_SPEED);
        sizeFastest = QFileInfo(archive).size() / dataBytes;
        libdeflate += libdeflateSeconds(folder, 1, &sizeLibdeflate);
        sizeLibdeflate /= dataBytes;
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["copy_s"] = copy / n;
    state.counters["stored_s"] = stored / n;
    state.counters["default_s"] = deflated / n;
    state.counters["ratio_stored"] = stored / ours;
    state.counters["ratio_default"] = deflated / ours;
    state.counters["fastest_s"] = fastest / n;
    state.counters["ratio_fastest"] = fastest / ours;
    state.counters["size_fastest"] = sizeFastest;
    state.counters["libdeflate1_s"] = libdeflate / n;
    state.counters["ratio_libdeflate1"] = libdeflate / ours;
    state.counters["size_libdeflate1"] = sizeLibdeflate;
    state.counters["threads"] = PackedFiles::usableProcessors();
    state.counters["size_ours"] = sizeOurs;
    state.counters["size_stored"] = sizeStored;
    state.counters["size_default"] = sizeDefault;
    QDir(base).removeRecursively();
}
BENCHMARK(BM_StageFloors)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// Seconds of processor time this process has used so far, over all its threads.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// BM_Stage: the staging alone of the product's chunk files (as BM_Upload100MB writes them), repeated.
//   stage_s: its wall time; stage_cpu_s: the processor time it used over all threads, which bounds
//   its wall time on `threads` free processors from below (stage_cpu_s / threads); libdeflate1_s: the
//   files read whole, checksummed and compressed at libdeflate's level 1 on one thread, nothing
//   written (the compression floor); ratio_libdeflate1_cpu: that floor over stage_cpu_s.
void BM_Stage(benchmark::State &state)
{
    const QString base = root().path() + QStringLiteral("/stage");
    const QString folder = base + QStringLiteral("/data");
    QDir().mkpath(base);
    const quint64 id = 0xf200;
    const double dataBytes = double(writeChunkFiles(id, int(state.range(0))));
    if (dataBytes < 0 ||
        !QDir().rename(KorvanHelper::instance()->getDataPath() + idToHexString(id), folder)) {
        state.SkipWithError("the chunk files could not be written");
        return;
    }
    const QString archive = base + QStringLiteral("/archive.zip");
    double wall = 0, cpu = 0, floor = 0, packed = 0;
    double isal[4] = {}, isalPacked[4] = {};
    for (auto _ : state) {
        QFile::remove(archive);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        if (!compressDirWithPrefix(archive, folder, true, QStringLiteral("abc"))) {
            state.SkipWithError("staging failed");
            return;
        }
        wall += timer.nsecsElapsed() / 1e9;
        cpu += processCpuSeconds() - cpuBefore;
        state.PauseTiming();
        floor += libdeflateSeconds(folder, 1, &packed);
        for (int level = 0; level <= 3; ++level) {
            isal[level] += isalSeconds(folder, level, &isalPacked[level]);
            isalPacked[level] /= dataBytes;
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["stage_s"] = wall / n;
    state.counters["stage_cpu_s"] = cpu / n;
    state.counters["libdeflate1_s"] = floor / n;
    state.counters["ratio_libdeflate1_cpu"] = floor / cpu;
    state.counters["size_libdeflate1"] = packed / dataBytes;
    for (int level = 0; level <= 3; ++level) {
        state.counters["isal" + std::to_string(level) + "_s"] = isal[level] / n;
        state.counters["size_isal" + std::to_string(level)] = isalPacked[level];
    }
    state.counters["size_ours"] = QFileInfo(archive).size() / dataBytes;
    state.counters["threads"] = PackedFiles::usableProcessors();
    QDir(base).removeRecursively();
}
BENCHMARK(BM_Stage)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Upload100MB(benchmark::State &state)
{
    DavServer server(DavServer::Apache);
    if (!startServer(server, state))
        return;
    const QString name = QStringLiteral("Upload");
    const QString session = selectSession(root().path() + QStringLiteral("/upload"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    rig.store.add(CloudSyncStore::Data, 0xabc, QStringLiteral("big"), QByteArray(100, 'm'), 1750000000, 2);
    const qint64 dataBytes = writeChunkFiles(0xabc, int(state.range(0)));
    if (dataBytes < 0) {
        state.SkipWithError("the chunk files could not be written");
        return;
    }
    double ours = 0;
    double curl = 0;
    double stage = 0;
    double put = 0;
    double qtPut = 0;
    double side = 0;
    int round = 0;
    for (auto _ : state) {
        // A newer change every round, so each run uploads. (The state's iteration count stays 0 inside
        // a range-for loop, so it cannot serve as the round number.)
        auto *current = static_cast<SyncRecord *>(rig.store.localObjects(CloudSyncStore::Data).first());
        current->forcedTime = QDateTime::fromSecsSinceEpoch(1750000000 + 10 * ++round);
        current->saveToDiskImmediate();
        server.clearAccessLog();
        // Each timed upload starts with no dirty pages left by the one before: their writeback would
        // slow whichever upload comes next.
        ::sync();
        QElapsedTimer timer;
        timer.start();
        if (!rig.run(600000)) {
            state.SkipWithError("run did not end");
            return;
        }
        ours += timer.nsecsElapsed() / 1e9;
        const QString archivePut = QStringLiteral("PUT /remote.php/webdav/%1/Data/abc.zip 2").arg(name);
        const QStringList log = server.accessLog();
        if (std::none_of(log.cbegin(), log.cend(),
                         [&](const QString &line) { return line.startsWith(archivePut); })) {
            state.SkipWithError("the run did not upload the archive");
            return;
        }

        state.PauseTiming();
        // The run removed its staged copy once sent: stage the same archive again for curl.
        timer.restart();
        rig.store.localObjects(CloudSyncStore::Data).first()->stageForCloudSync();
        stage += timer.nsecsElapsed() / 1e9;
        const QString archive = session + QStringLiteral("CloudSync/Outgoing/Data/abc.zip");
        ::sync();
        timer.restart();
        QString curlError;
        if (!runTool(
                QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-u"),
                 QStringLiteral("%1:%2").arg(QString::fromLatin1(DavServer::kUser),
                                             QString::fromLatin1(DavServer::kPassword)),
                 QStringLiteral("-T"), archive,
                 QStringLiteral("http://%1/remote.php/webdav/%2/Data/curl.zip").arg(server.address(), name)},
                &curlError)) {
            state.SkipWithError(qPrintable(curlError));
            return;
        }
        curl += timer.nsecsElapsed() / 1e9;

        // Staging and sending side by side: a second staging of the chunk folder while curl sends
        // the archive. Their wall time together is what a run that streams its archive into the
        // PUT could reach at best on the processors it has.
        {
            const QString second = archive + QStringLiteral(".side.zip");
            QProcess sender;
            ::sync();
            timer.restart();
            sender.start(
                QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-u"),
                 QStringLiteral("%1:%2").arg(QString::fromLatin1(DavServer::kUser),
                                             QString::fromLatin1(DavServer::kPassword)),
                 QStringLiteral("-T"), archive,
                 QStringLiteral("http://%1/remote.php/webdav/%2/Data/side.zip").arg(server.address(), name)});
            const bool staged =
                compressDirWithPrefix(second, KorvanHelper::instance()->getDataPath() + idToHexString(0xabc),
                                      true, QStringLiteral("abc"));
            const bool sent = sender.waitForFinished(600000) && sender.exitStatus() == QProcess::NormalExit &&
                              sender.exitCode() == 0;
            side += timer.nsecsElapsed() / 1e9;
            QFile::remove(second);
            if (!staged || !sent) {
                state.SkipWithError("staging beside curl failed");
                return;
            }
        }

        // The same archive, finished, through the streamed PUT the run uses.
        {
            QWebdav client;
            client.setConnectionSettings(QWebdav::HTTP, QStringLiteral("127.0.0.1"),
                                         QStringLiteral("/remote.php/webdav"),
                                         QString::fromLatin1(DavServer::kUser),
                                         QString::fromLatin1(DavServer::kPassword), server.port());
            GrowingFile whole;
            whole.attach(archive);
            whole.finish(true, QFileInfo(archive).size());
            ::sync();
            timer.restart();
            QNetworkReply *reply =
                client.putStreamed(QLatin1Char('/') + name + QStringLiteral("/Data/streamed.zip"), &whole);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            put += timer.nsecsElapsed() / 1e9;
            if (reply->error() != QNetworkReply::NoError) {
                state.SkipWithError("streamed PUT failed");
                return;
            }
        }
        // And through the network layer's PUT, which a share that refuses a streamed upload gets.
        {
            QWebdav client;
            client.setConnectionSettings(QWebdav::HTTP, QStringLiteral("127.0.0.1"),
                                         QStringLiteral("/remote.php/webdav"),
                                         QString::fromLatin1(DavServer::kUser),
                                         QString::fromLatin1(DavServer::kPassword), server.port());
            QFile file(archive);
            file.open(QIODevice::ReadOnly);
            ::sync();
            timer.restart();
            QNetworkReply *reply =
                client.put(QLatin1Char('/') + name + QStringLiteral("/Data/client.zip"), &file);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            qtPut += timer.nsecsElapsed() / 1e9;
            if (reply->error() != QNetworkReply::NoError) {
                state.SkipWithError("client PUT failed");
                return;
            }
        }
        state.counters["archive_mb"] = QFileInfo(archive).size() / 1e6;
        state.counters["data_mb"] = dataBytes / 1e6;
        // The next run would otherwise spend its first moments removing this leftover.
        QFile::remove(archive);
        state.ResumeTiming();
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["curl_s"] = curl / state.iterations();
    state.counters["stage_s"] = stage / state.iterations();
    state.counters["ratio_curl"] = curl / ours;
    state.counters["put_s"] = put / state.iterations();
    state.counters["ratio_curl_put"] = curl / put;
    state.counters["qt_put_s"] = qtPut / state.iterations();
    state.counters["ratio_curl_put_qt"] = curl / qtPut;
    // What ratio_curl could reach if the run staged and then sent, adding nothing to either.
    state.counters["ratio_curl_floor"] = curl / (stage + put);
    // What bounds a run that stages and then sends: compressing the chunk files alone at the staging's
    // level on one thread (read and checksum included, nothing written) followed by curl's PUT.
    double packed = 0;
    const double compress =
        isalSeconds(KorvanHelper::instance()->getDataPath() + idToHexString(0xabc), 2, &packed);
    state.counters["compress_s"] = compress;
    state.counters["side_by_side_s"] = side / state.iterations();
    state.counters["ratio_curl_side_by_side"] = curl / side;
    state.counters["ratio_curl_bound1"] = curl / state.iterations() / (compress + curl / state.iterations());
}
BENCHMARK(BM_Upload100MB)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

// BM_UploadObjects: a run that uploads Arg(0) kits of 20 KB each, every one changed since the last
// run. ours_s: the run; per_object_ms: the run over the kits; requests_per_object: the requests of
// the run in Apache's access log (refused first logins left out) over the kits; curl_s: one curl
// sending the same archives and meta files (staged again after the run) to the same server, one PUT
// each over one connection; ratio_curl: curl's time over ours.
void BM_UploadObjects(benchmark::State &state)
{
    const int kits = int(state.range(0));
    DavServer server(DavServer::Apache);
    if (!startServer(server, state))
        return;
    const QString name = QStringLiteral("Objects");
    const QString session = selectSession(root().path() + QStringLiteral("/objects"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    QByteArray payload(20 * 1024, 0);
    QRandomGenerator random(11);
    for (int i = 0; i < kits; ++i) {
        random.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
        rig.store.add(CloudSyncStore::Kits, 0x200000 + quint64(i), QStringLiteral("kit %1").arg(i), payload,
                      1750000000);
    }
    // The folders are made and every kit is on the share before the timed runs.
    if (!rig.run(600000)) {
        state.SkipWithError("first run did not end");
        return;
    }
    const QString auth = QStringLiteral("%1:%2").arg(QString::fromLatin1(DavServer::kUser),
                                                     QString::fromLatin1(DavServer::kPassword));
    const QString curlFolder =
        QStringLiteral("http://%1/remote.php/webdav/%2/curl/").arg(server.address(), name);
    QString curlError;
    if (!runTool(QStringLiteral("curl"),
                 {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-u"), auth,
                  QStringLiteral("-X"), QStringLiteral("MKCOL"), curlFolder},
                 &curlError)) {
        state.SkipWithError(qPrintable(curlError));
        return;
    }
    double ours = 0;
    double curl = 0;
    int requests = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (Storable *object : rig.store.localObjects(CloudSyncStore::Kits)) {
            auto *kit = static_cast<SyncRecord *>(object);
            kit->forcedTime = QDateTime::fromSecsSinceEpoch(1750000000 + 10 * round);
            kit->saveToDiskImmediate();
        }
        server.clearAccessLog();
        ::sync();
        QElapsedTimer timer;
        timer.start();
        if (!rig.run(600000) || rig.stateString() != QLatin1String("Cloud idle")) {
            state.SkipWithError("run did not end idle");
            return;
        }
        ours += timer.nsecsElapsed() / 1e9;
        for (const QString &line : server.accessLog())
            requests += line.endsWith(QLatin1String(" 401")) ? 0 : 1;

        state.PauseTiming();
        QStringList files;
        for (Storable *object : rig.store.localObjects(CloudSyncStore::Kits)) {
            object->stageForCloudSync();
            const QPair<QString, QString> staged = object->getCloudSyncOutFiles();
            files << staged.second << staged.first;
        }
        ::sync();
        timer.restart();
        if (!runTool(QStringLiteral("curl"),
                     {QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-u"), auth,
                      QStringLiteral("-T"),
                      QLatin1Char('{') + files.join(QLatin1Char(',')) + QLatin1Char('}'), curlFolder},
                     &curlError)) {
            state.SkipWithError(qPrintable(curlError));
            return;
        }
        curl += timer.nsecsElapsed() / 1e9;
        for (const QString &file : qAsConst(files))
            QFile::remove(file);
        state.ResumeTiming();
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["per_object_ms"] = 1000 * ours / state.iterations() / kits;
    state.counters["requests_per_object"] = double(requests) / state.iterations() / kits;
    state.counters["curl_s"] = curl / state.iterations();
    state.counters["ratio_curl"] = curl / ours;
    QDir(session).removeRecursively();
}
BENCHMARK(BM_UploadObjects)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

// Resident memory of this process now, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void BM_TlsUploadSlowShare(benchmark::State &state)
{
    const qint64 rate = state.range(0) << 20;
    const qint64 size = state.range(1) << 20;
    DavServer server(DavServer::ApacheTls);
    if (!startServer(server, state))
        return;
    SlowRelay relay(server.port(), rate);
    relay.start();
    const QString path = root().filePath(QStringLiteral("tls-upload.bin"));
    {
        QFile file(path);
        QByteArray block(1 << 20, 0);
        QRandomGenerator random(7);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the upload's file could not be written");
            return;
        }
        for (qint64 at = 0; at < size; at += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    double seconds = 0;
    double growth = 0;
    bool stored = false;
    for (auto _ : state) {
        QWebdav client;
        client.setConnectionSettings(
            QWebdav::HTTPS, QStringLiteral("127.0.0.1"), QStringLiteral("/remote.php/webdav"),
            QString::fromLatin1(DavServer::kUser), QString::fromLatin1(DavServer::kPassword),
            relay.serverPort(), server.certificateSha256());
        client.setTransferTimeoutMs(3000);
        GrowingFile tap;
        tap.attach(path);
        tap.finish(true, size);
        const qint64 before = residentBytes();
        qint64 peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&]() { peak = qMax(peak, residentBytes()); });
        sampler.start(10);
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = client.putStreamed(QStringLiteral("/tls-upload.bin"), &tap);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        seconds = timer.nsecsElapsed() / 1e9;
        growth = double(qMax(peak, residentBytes()) - before);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        stored = reply->error() == QNetworkReply::NoError && (status == 201 || status == 204);
    }
    state.counters["seconds"] = seconds;
    state.counters["stored"] = stored ? 1 : 0;
    state.counters["mem_growth_mb"] = growth / (1 << 20);
    state.counters["mem_overhead"] = growth / double(size);
    if (rate > 0)
        state.counters["ratio_share"] = double(size) / double(rate) / seconds;
    QFile::remove(path);
}
BENCHMARK(BM_TlsUploadSlowShare)->Args({4, 48})->Args({0, 256})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment; // a session folder of its own, away from the user's files
    QCoreApplication app(argc, argv);
    TimeScale::setFactor(0.02);
    if (qEnvironmentVariableIsEmpty("BENCH_SYNC_LOG"))
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
