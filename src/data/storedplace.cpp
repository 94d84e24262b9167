/*
 * Decides whether a file lies in the folders that its own contents name, listed innermost first; a
 * stream with no file behind it gives an empty path, and an empty path counts as a match.
 */
#include "storedplace.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

QString StoredPlace::sourcePath(const QDataStream &stream)
{
    const QFileDevice *file = qobject_cast<const QFileDevice *>(stream.device());
    return file ? file->fileName() : QString();
}

bool StoredPlace::matches(const QString &path, const QString &fileName, const QStringList &folders)
{
    if (path.isEmpty())
        return true;
    const QFileInfo info(QDir::cleanPath(path));
    if (info.fileName() != fileName)
        return false;
    QDir dir = info.absoluteDir();
    for (const QString &folder : folders) {
        if (dir.dirName() != folder)
            return false;
        if (!dir.cdUp())
            return false;
    }
    return true;
}
