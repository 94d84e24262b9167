// An archive the staging adds to: the end records and central directory read
// back from the file before new entries follow the old ones.

#include "fuzzsupport.h"

#include "testenvironment.h"
#include "zipwriter.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = TestEnvironment::current()->sessionPath() + QStringLiteral("fuzz.zip");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ZipWriter::Entry entry;
    entry.name = QStringLiteral("added");
    const QByteArray body("body");
    bool added = false;
    QString temporary;
    {
        ZipWriter zip(archive);
        temporary = zip.fileBeingWritten();
        added = zip.openForAdding() && zip.beginEntry(entry) &&
                zip.writeData(body.constData(), body.size()) && zip.endEntry() && zip.commit();
    }
    // Nothing is left under the temporary name, and a refused archive is gone.
    if (QFile::exists(temporary) || added != QFile::exists(archive))
        __builtin_trap();
    // What the writer accepted and wrote, it can add to again.
    if (added) {
        ZipWriter again(archive);
        if (!again.openForAdding())
            __builtin_trap();
        again.abandon();
    }
    QFile::remove(archive);
    return 0;
}
