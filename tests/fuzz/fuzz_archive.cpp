// Archives from other machines (kits, sample data, synchronised objects, updates), unpacked into a
// target folder under small caps.

#include "fuzzsupport.h"

#include "archiveextractor.h"
#include "testenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Every file and folder below folder, as paths relative to it.
QStringList everythingBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString base = TestEnvironment::current()->root() + QStringLiteral("/fuzzarchive");
    const QString archive = base + QStringLiteral("/in.zip");
    const QString target = base + QStringLiteral("/target");
    const QString staging = base + QStringLiteral("/staging");
    QDir(base).removeRecursively();
    QDir().mkpath(target);
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const ArchiveExtractor::Result result =
        ArchiveExtractor::extract(archive, target, staging, 1 << 20, {}, {}, 64);
    const QStringList below = everythingBelow(target);
    if (!result.ok) {
        // A refused archive leaves the target as it was and no staging behind.
        if (!below.isEmpty() || !everythingBelow(staging).isEmpty())
            __builtin_trap();
    } else {
        // What was unpacked lies inside the target, as plain files, within the caps.
        qint64 bytes = 0;
        for (const QString &relative : below) {
            const QFileInfo info(QDir(target).filePath(relative));
            if (info.isSymLink() || relative.startsWith(QLatin1String("..")) ||
                !info.canonicalFilePath().startsWith(QFileInfo(target).canonicalFilePath()))
                __builtin_trap();
            if (info.isFile())
                bytes += info.size();
        }
        if (bytes > (1 << 20) || result.files.size() > 64)
            __builtin_trap();
        for (const QString &file : result.files) {
            if (!QFileInfo(QDir(target).filePath(file)).isFile())
                __builtin_trap();
        }
    }
    return 0;
}
