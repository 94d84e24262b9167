// KorvanHostSoftwareUpdater: the other side of the application's update
// hand-over, for trying and testing it. Started by the application in the
// "bin" folder of the unpacked build, it reads the application's record from
// the shared-memory segment "HostToUpdater", announces itself in
// "UpdaterToHost" (key 2), then allows the application to quit (key 3) and
// waits until the application has let go of its segment. Instead of
// installing the build it writes what it received, and in which order things
// happened, to a record file: $KORVAN_UPDATER_RECORD, or "updater-record.txt"
// in its working folder.

#include "handoverrecord.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QSaveFile>
#include <QSharedMemory>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <cstring>

namespace {

constexpr int PollMs = 50;
constexpr int AttachTimeoutMs = 60 * 1000;
constexpr int QuitTimeoutMs = 30 * 1000;
constexpr int MaxRecordBytes = 64 * 1024;

// Written by the application: see readHandoverRecord.
bool readHostRecord(Record *record)
{
    QSharedMemory segment(QStringLiteral("HostToUpdater"));
    if (!segment.attach(QSharedMemory::ReadOnly))
        return false;
    segment.lock();
    const QByteArray bytes(static_cast<const char *>(segment.constData()),
                           qMin(segment.size(), MaxRecordBytes));
    segment.unlock();
    segment.detach();
    return readHandoverRecord(bytes, record);
}

bool hostSegmentExists()
{
    QSharedMemory segment(QStringLiteral("HostToUpdater"));
    if (!segment.attach(QSharedMemory::ReadOnly))
        return false;
    segment.detach();
    return true;
}

bool writeOwnRecord(QSharedMemory &segment, const Record &record)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << record;
    if (!segment.isAttached() && !segment.create(256) && !segment.attach())
        return false;
    if (segment.size() < bytes.size())
        return false;
    segment.lock();
    std::memset(segment.data(), 0, size_t(segment.size()));
    std::memcpy(segment.data(), bytes.constData(), size_t(bytes.size()));
    segment.unlock();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList sequence;
    QStringList lines;
    lines << QStringLiteral("workdir=") + QDir::currentPath();
    lines << QStringLiteral("arguments=") + QString::number(app.arguments().size() - 1);

    Record host;
    QElapsedTimer clock;
    clock.start();
    while (!readHostRecord(&host)) {
        if (clock.elapsed() > AttachTimeoutMs) {
            sequence << QStringLiteral("no-host");
            break;
        }
        QThread::msleep(PollMs);
    }
    if (!host.isEmpty()) {
        sequence << QStringLiteral("attached");
        lines << QStringLiteral("unpacked=") + host.value(0).toString();
        lines << QStringLiteral("bin=") + host.value(1).toString();
        lines << QStringLiteral("valid=") +
                     (host.value(4).toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        lines << QStringLiteral("application=") + host.value(5).toString();
        QStringList keys;
        for (auto it = host.constBegin(); it != host.constEnd(); ++it)
            keys << QString::number(it.key());
        lines << QStringLiteral("keys=") + keys.join(QLatin1Char(','));

        QSharedMemory own(QStringLiteral("UpdaterToHost"));
        if (writeOwnRecord(own, Record{{2, true}})) {
            sequence << QStringLiteral("connected");
            QThread::msleep(300);
            if (writeOwnRecord(own, Record{{2, true}, {3, true}}))
                sequence << QStringLiteral("quit-allowed");
            clock.restart();
            while (hostSegmentExists() && clock.elapsed() < QuitTimeoutMs)
                QThread::msleep(PollMs);
            sequence << (hostSegmentExists() ? QStringLiteral("host-stayed") : QStringLiteral("host-gone"));
        } else {
            sequence << QStringLiteral("cannot-answer");
        }
    }
    lines << QStringLiteral("sequence=") + sequence.join(QLatin1Char(','));

    QString path = QString::fromLocal8Bit(qgetenv("KORVAN_UPDATER_RECORD"));
    if (path.isEmpty())
        path = QDir::current().filePath(QStringLiteral("updater-record.txt"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !file.commit())
        return 1;
    return sequence.endsWith(QStringLiteral("host-gone")) ? 0 : 2;
}
