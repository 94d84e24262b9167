/*
 * Path queries go through QFileInfo and QDir, while each change goes through FileIo and reports
 * failure as false.
 */
#include "pathsteps.h"

#include "filesystemcalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PathSteps {

namespace {
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
} // namespace

bool exists(const QString &path)
{
    // exists() follows a link and is false for a dangling one, so isSymLink() is asked too.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

bool move(const QString &from, const QString &to)
{
    return FileIo::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return FileIo::unlink(encoded(path).constData()) == 0;
    if (!info.exists())
        return true;
    bool ok = true;
    // The recursive call stands left of &&, so one failed entry does not stop its siblings; the
    // folder itself then stays.
    for (const QString &name : entriesOf(path))
        ok = removeTree(QDir(path).filePath(name)) && ok;
    return ok && FileIo::rmdir(encoded(path).constData()) == 0;
}

} // namespace PathSteps
