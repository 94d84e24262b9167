#pragma once

// Floors of the routines that walk stored tracks, measured in the same run as the routine: reading and
// decoding the chunk files with nothing of the track machinery, and writing files of the output's
// sizes durably in one batch.

#include "savebatch.h"
#include "track.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

// Reads every chunk file of the tracks into one reused buffer and decodes its scalar records (number
// and value, big-endian, highest number first after a 61-byte header and a count) into reused arrays:
// what loading the inputs costs at the least, with no track, chunk or lock involved.
inline double readFloorSeconds(const QList<Track *> &tracks, size_t *decoded)
{
    *decoded = 0;
    std::vector<char> buffer;
    std::vector<quint32> numbers;
    std::vector<double> values;
    double checksum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (Track *track : tracks) {
        const QDir folder(track->chunkFolder());
        for (const QString &name : folder.entryList({QStringLiteral("*.kqtc")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            buffer.resize(size_t(file.size()));
            if (file.read(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
                continue;
            constexpr size_t kHeader = 61;
            if (buffer.size() < kHeader + 4)
                continue;
            const quint32 count = qFromBigEndian<quint32>(buffer.data() + kHeader);
            if (buffer.size() < kHeader + 4 + size_t(count) * 12)
                continue;
            numbers.resize(count);
            values.resize(count);
            const char *p = buffer.data() + kHeader + 4;
            for (quint32 i = count; i-- > 0; p += 12) {
                numbers[i] = qFromBigEndian<quint32>(p);
                const quint64 bits = qFromBigEndian<quint64>(p + 4);
                std::memcpy(&values[i], &bits, sizeof(double));
            }
            *decoded += count;
            checksum += values.empty() ? 0.0 : values.front() + double(numbers.back());
        }
    }
    benchmark::DoNotOptimize(checksum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes files of the sizes of the track's chunk files into a scratch folder and makes them durable
// in one batch (see SaveBatch): every chunk must reach the disk in a file of its own, but nothing makes
// one file wait for the next. The stage's own saves, committed in parts while it computes, may beat it.
inline double writeFloorSeconds(Track *track)
{
    const QDir folder(track->chunkFolder());
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.kqtc")}, QDir::Files);
    const QString scratch = QDir::tempPath() + QStringLiteral("/korvan-bench-write-floor");
    QDir().mkpath(scratch);
    int index = 0;
    const auto start = std::chrono::steady_clock::now();
    SaveBatch batch;
    for (const QFileInfo &info : files) {
        batch.add(scratch + QStringLiteral("/%1").arg(index), QByteArray(int(info.size()), char(index)));
        ++index;
    }
    const bool committed = batch.commit();
    benchmark::DoNotOptimize(committed);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QDir(scratch).removeRecursively();
    return elapsed;
}
