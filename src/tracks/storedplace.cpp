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
    // Compared by name alone: the file was opened under this path, so its folders exist, and asking
    // the file system about each of them costs more than reading a small chunk.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QVector<QStringRef> parts = clean.splitRef(QLatin1Char('/'));
    // parts[0] is the empty name before the root.
    if (parts.size() < folders.size() + 2 || parts.last() != fileName)
        return false;
    for (int i = 0; i < folders.size(); ++i) {
        if (parts.at(parts.size() - 2 - i) != folders.at(i))
            return false;
    }
    return true;
}
